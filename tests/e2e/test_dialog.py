"""The chat dialog in the real program: a reply streamed from a loopback server through the
native proxy, the screenshot road into the crop editor and the composer, and a notification
reaching the session bus."""

from __future__ import annotations

import json
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler

from case import ProgramCase
from control import js, wait_until
from loopback_http import LoopbackHttp

CHAT_PLACEHOLDER = "和当前 AI 助手对话…（Enter 发送，Shift+Enter 换行）"


class LoopbackChat:
    """An OpenAI-compatible server on 127.0.0.1 that streams each queued reply piece by piece
    and records what it was asked. Whole requests get the next of `whole` or, without one,
    "nothing to remember" (the memory extraction after a reply). With `status` set, every
    request is answered with that status and an error body."""

    def __init__(self, gap: float = 0.3):
        self.requests: list[dict] = []
        self.replies: list[list[str]] = []
        self.whole: list[str] = []
        self.status: int | None = None
        self.gap = gap
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(length) or b"null")
                server.requests.append({"path": self.path, "headers": dict(self.headers), "json": body})
                if server.status is not None:
                    failure = json.dumps({"error": {"message": "server down"}}).encode()
                    self.send_response(server.status)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(failure)))
                    self.end_headers()
                    self.wfile.write(failure)
                    return
                if not body.get("stream"):
                    content = server.whole.pop(0) if server.whole else "[]"
                    whole = json.dumps({"choices": [{"index": 0, "message": {"role": "assistant", "content": content}}]},
                                       ensure_ascii=False).encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(whole)))
                    self.end_headers()
                    self.wfile.write(whole)
                    return
                pieces = server.replies.pop(0) if server.replies else ["（没有准备回复）"]
                self.send_response(200)
                self.send_header("Content-Type", "text/event-stream")
                self.end_headers()
                for piece in pieces:
                    event = {"choices": [{"index": 0, "delta": {"content": piece}}]}
                    self.wfile.write(f"data: {json.dumps(event, ensure_ascii=False)}\n\n".encode())
                    self.wfile.flush()
                    time.sleep(server.gap)
                self.wfile.write(b"data: [DONE]\n\n")
                self.wfile.flush()

        self.http = LoopbackHttp(Handler)
        self.url = self.http.url

    def close(self) -> None:
        self.http.close()


# Written by another window, as the settings window would: the dialog takes it over through
# the storage event.
USE_SERVER = """
  const patch = PATCH;
  // Nothing is stored before the first change; an older version goes through the migration,
  // which fills in every other field.
  const blob = JSON.parse(localStorage.getItem("pebblo-store") ?? '{"state":{"settings":{"onboardingDone":true}},"version":5}');
  Object.assign(blob.state.settings, patch);
  for (const profile of blob.state.settings.aiProfiles ?? []) {
    if (profile.id === blob.state.settings.activeAiProfileId) Object.assign(profile, patch);
  }
  localStorage.setItem("pebblo-store", JSON.stringify(blob));
  return true;
"""

PLACEHOLDER = "return document.querySelector('[data-testid=\"chat-composer\"] textarea')?.placeholder ?? null;"

SEND = """
  const area = document.querySelector('[data-testid="chat-composer"] textarea');
  const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
  setValue.call(area, TEXT);
  area.dispatchEvent(new Event("input", { bubbles: true }));
  // The send button takes the text once the view has drawn it, however long that takes.
  while (document.querySelector('button[title="发送"]')?.disabled !== false) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  window.__e2eSeen = [];
  window.__e2eStatus = [];
  new MutationObserver(() => {
    const bubble = document.querySelector('[data-testid="streaming-bubble"]');
    if (bubble && window.__e2eSeen.at(-1) !== bubble.textContent) {
      window.__e2eSeen.push(bubble.textContent);
      window.__e2eStatus.push(document.querySelector('[data-testid="dialog-status"]').textContent);
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  document.querySelector('button[title="发送"]').click();
  return true;
"""

STORED_MESSAGES = "return JSON.parse(localStorage.getItem('pebblo-store')).state.messages.map((m) => [m.role, m.content]);"

WATCH_SCREENSHOT = """
  [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes("养成")).click();
  window.__e2eMarks = {};
  const mark = () => {
    const now = performance.now();
    const selected = document.querySelector('[role="tab"][aria-selected="true"]');
    if (!window.__e2eMarks.chat && selected?.textContent.includes("对话")) window.__e2eMarks.chat = now;
    if (!window.__e2eMarks.editor && document.querySelector('[data-testid="crop-editor"]')) window.__e2eMarks.editor = now;
  };
  new MutationObserver(mark).observe(document.body, { subtree: true, childList: true, attributes: true });
  return true;
"""

MARKS = "return window.__e2eMarks;"

CLICK_TAB = """
  const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes(NAME));
  tab.click();
  return true;
"""

SELECTED_TAB = "return document.querySelector('[role=\"tab\"][aria-selected=\"true\"]')?.textContent ?? null;"

# Where the message list stands: its scroll position and whether the end of the last row lies
# inside its visible area (a long row is taller than the list).
LIST_VIEW = """
  const list = document.querySelector('[data-testid="message-list"]');
  if (!list) return null;
  const rows = list.querySelectorAll(".chat-message-row");
  const last = rows[rows.length - 1];
  const box = list.getBoundingClientRect();
  const row = last ? last.getBoundingClientRect() : null;
  return {
    top: Math.round(list.scrollTop),
    toEnd: Math.round(list.scrollHeight - list.scrollTop - list.clientHeight),
    rows: rows.length,
    lastText: last ? last.textContent : null,
    lastEndInView: row !== null && row.bottom > box.top && row.bottom <= box.bottom + 1,
  };
"""

USE_SELECTION = """
  const editor = document.querySelector('[data-testid="crop-editor"]');
  if (!editor) return false;
  // The editor's buttons wait for the picture to load.
  const use = [...editor.querySelectorAll("button")].find((b) => b.textContent === "使用选区");
  if (!use || use.disabled) return false;
  use.click();
  return true;
"""

COMPOSER = """
  const card = document.querySelector('[data-testid="image-card"] img');
  return {
    input: document.querySelector('[data-testid="chat-composer"] textarea').value,
    image: card ? card.getAttribute("src").slice(0, 22) : null,
    editor: document.querySelector('[data-testid="crop-editor"]') !== null,
  };
"""

# What the program's notify does with the page's standard objects once the permission is known.
NOTIFY = """
  const shell = window.__PEBBLO_SHELL__;
  const permission = Notification.permission;
  const allowed = permission === "default"
    ? await shell.invoke("notification.is_permission_granted", {})
    : permission === "granted";
  if (allowed) new Notification(TITLE, { body: BODY });
  return { permission, allowed };
"""


def when(value, test):
    """The value once it passes the test, else None (for wait_until)."""
    return value if test(value) else None


class TestDialog(ProgramCase):
    def open_dialog(self):
        program, ctl = self.launch(onboarded=True)
        self.show_or_skip(ctl, "dialog", "open_dialog_window", {})
        return program, ctl

    def test_a_reply_streams_from_the_loopback_server_through_the_native_proxy(self):
        server = LoopbackChat()
        self.addCleanup(server.close)
        server.replies.append(["你好", "，我是", "Nibbo"])
        program, ctl = self.open_dialog()
        patch = {"aiProvider": "custom", "baseUrl": f"{server.url}/v1", "model": "test-model", "aiApiMode": "chat"}
        self.assertTrue(ctl.eval("settings", USE_SERVER.replace("PATCH", js(patch))))
        wait_until(lambda: ctl.eval("dialog", PLACEHOLDER) == CHAT_PLACEHOLDER, 10,
                   message="the dialog took over the settings")

        self.assertTrue(ctl.eval("dialog", SEND.replace("TEXT", js("你好呀"))))
        messages = wait_until(lambda: when(ctl.eval("dialog", STORED_MESSAGES), lambda m: len(m) == 2), 15,
                              message="the reply stored")
        self.assertEqual(messages, [["user", "你好呀"], ["assistant", "你好，我是Nibbo"]])

        seen = ctl.eval("dialog", "return window.__e2eSeen;")
        self.assertEqual(seen[0], "你好", "the first piece shows before the rest arrives")
        self.assertEqual(seen[-1], "你好，我是Nibbo")
        self.assertEqual(set(ctl.eval("dialog", "return window.__e2eStatus;")), {"Lv.1 · 思考中…"})

        streamed = [r for r in server.requests if r["json"].get("stream")]
        self.assertEqual(len(streamed), 1)
        request = streamed[0]
        self.assertEqual(request["path"], "/v1/chat/completions")
        self.assertIs(request["json"]["stream"], True)
        # The request left through the program's own HTTP client, not the web view.
        self.assertNotIn("Mozilla", request["headers"].get("User-Agent", ""))
        # A finished reply starts the memory extraction, one whole request.
        wait_until(lambda: len(server.requests) == 2, 10, message="the memory extraction")

    def test_the_list_stays_at_the_end_across_tab_changes(self):
        server = LoopbackChat(gap=0.05)
        self.addCleanup(server.close)
        long_story = "".join(f"第 {n} 段故事。\n" for n in range(1, 41))
        server.replies += [[long_story], ["回到对话了", "，这句在眼前"]]
        program, ctl = self.open_dialog()
        patch = {"aiProvider": "custom", "baseUrl": f"{server.url}/v1", "model": "test-model", "aiApiMode": "chat"}
        self.assertTrue(ctl.eval("settings", USE_SERVER.replace("PATCH", js(patch))))
        wait_until(lambda: ctl.eval("dialog", PLACEHOLDER) == CHAT_PLACEHOLDER, 10,
                   message="the dialog took over the settings")

        def say(text: str, count: int):
            self.assertTrue(ctl.eval("dialog", SEND.replace("TEXT", js(text))))
            wait_until(lambda: when(ctl.eval("dialog", STORED_MESSAGES), lambda m: len(m) == count), 15,
                       message=f"the answer to {text}")

        seen = []

        def at_end(what: str):
            def view():
                seen.append(ctl.eval("dialog", LIST_VIEW))
                return when(seen[-1], lambda v: v is not None and v["toEnd"] < 80 and v["lastEndInView"])
            try:
                return wait_until(view, 10, message=what)
            except AssertionError as error:
                raise AssertionError(f"{error}; the list: {seen[-1]}") from None

        say("讲个长故事", 2)
        view = at_end("the story's end in view")
        self.assertGreater(view["top"], 0, "the story is longer than the list")

        # The to-do skill answers and opens the to-do tab; the chat tab comes back at its end.
        say("明天下午三点提醒我开会", 4)
        wait_until(lambda: when(ctl.eval("dialog", SELECTED_TAB), lambda t: t and "待办" in t), 5,
                   message="the to-do tab")
        self.assertTrue(ctl.eval("dialog", CLICK_TAB.replace("NAME", js("对话"))))
        at_end("the end in view after the to-do tab")

        # Another tab and back by clicks, then a reply: it is in view without any scrolling.
        self.assertTrue(ctl.eval("dialog", CLICK_TAB.replace("NAME", js("养成"))))
        wait_until(lambda: when(ctl.eval("dialog", SELECTED_TAB), lambda t: t and "养成" in t), 5,
                   message="the growth tab")
        self.assertTrue(ctl.eval("dialog", CLICK_TAB.replace("NAME", js("对话"))))
        say("还在吗", 6)
        view = at_end("the new reply in view")
        self.assertIn("回到对话了，这句在眼前", view["lastText"])

    def test_trigger_screenshot_opens_the_editor_and_the_selection_goes_into_the_composer(self):
        program, ctl = self.open_dialog()
        self.assertTrue(ctl.eval("dialog", WATCH_SCREENSHOT))
        outcome = self.invoke(ctl, "dialog", "trigger_screenshot", {}, timeout=20)
        if outcome.get("settled") == "rejected" and outcome.get("error", "").endswith("trigger_screenshot"):
            self.skipTest("trigger_screenshot is not available yet")
        self.assertEqual(outcome, {"settled": "resolved", "value": None})

        marks = wait_until(lambda: when(ctl.eval("dialog", MARKS), lambda m: "editor" in m), 10,
                           message="the crop editor opened")
        self.assertIn("chat", marks)
        # The tab changes at once, the editor follows a little later.
        self.assertGreaterEqual(marks["editor"] - marks["chat"], 150)
        self.assertLess(marks["editor"] - marks["chat"], 2000)

        wait_until(lambda: ctl.eval("dialog", USE_SELECTION), 5, message="使用选区")
        composer = wait_until(lambda: when(ctl.eval("dialog", COMPOSER), lambda c: c["image"]), 10,
                              message="the picture in the composer")
        self.assertEqual(composer, {"input": "请帮我分析这张截图的内容", "image": "data:image/png;base64,", "editor": False})

    def test_a_notification_reaches_the_session_bus_once(self):
        program, ctl = self.launch(onboarded=True)
        monitor = subprocess.Popen(
            ["dbus-monitor", "--session", "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
            env=self.desktop.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(monitor.kill)
        lines: list[str] = []
        reader = threading.Thread(target=lambda: lines.extend(iter(monitor.stdout.readline, "")), daemon=True)
        reader.start()
        # The monitor has its match rule once the bus has told it its name (it prints that).
        wait_until(lambda: any("NameAcquired" in line for line in lines), 10, message="dbus-monitor connected")
        title, body = "待办提醒", "喝水时间到了"
        result = ctl.eval("pet", NOTIFY.replace("TITLE", js(title)).replace("BODY", js(body)))
        self.assertTrue(result["allowed"], result)
        wait_until(lambda: any("member=Notify" in line for line in lines), 10, message="the Notify call")
        time.sleep(1)  # a second call would follow at once
        monitor.terminate()
        monitor.wait(timeout=5)
        reader.join(timeout=5)
        out = "".join(lines)
        calls = [c for c in out.split("method call")[1:] if "member=Notify" in c]
        self.assertEqual(len(calls), 1, out)
        self.assertIn(f'string "{title}"', calls[0])
        self.assertIn(f'string "{body}"', calls[0])
