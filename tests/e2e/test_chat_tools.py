"""The built-in skills in the real dialog window: a window opened under the permission mode,
the pointer moved, counts that are no coordinates, everyday chat that reaches the AI, a web
search through a loopback search service, and a skill answering in the speech bubble."""

from __future__ import annotations

import json
from http.server import BaseHTTPRequestHandler

import test_dialog as dialog
from control import js, wait_until
from loopback_http import LoopbackHttp
from test_desktop_reach import DesktopReachCase

LAST_ASSISTANT = """
  const messages = JSON.parse(localStorage.getItem('pebblo-store')).state.messages;
  return messages.length >= 2 && messages.at(-1).role === "assistant" ? messages.at(-1).content : null;
"""

AGENT_LOG = """
  return JSON.parse(localStorage.getItem('pebblo-store')).state.agentActionLogs
    .map((log) => [log.toolName, log.status, log.source]);
"""

SPEECH_SEND = """
  const input = document.querySelector('[data-testid="speech-window"] input');
  if (!input) return false;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setValue.call(input, TEXT);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  // The send button takes the text once the view has drawn it; a line that arrives meanwhile
  // empties the input, and the caller then tries again.
  const send = () => document.querySelector('[data-testid="speech-window"] button[title="发送"]');
  for (let i = 0; send()?.disabled !== false; i++) {
    if (i === 100 || input.value !== TEXT) return false;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  send().click();
  return true;
"""

SPEECH_REPLY = """
  const replies = [...document.querySelectorAll('[data-testid="speech-reply"]')].map((e) => e.textContent);
  return replies.length > 0 && replies.at(-1) !== "正在想…" ? replies.at(-1) : null;
"""


class LoopbackSearch:
    """The maker's search service on 127.0.0.1 under /nibbo, answering the page's CORS
    preflight, recording every request and giving two results."""

    results = [
        {"title": "Pebblo 发布新版本", "url": "https://news.example/pebblo-1", "snippet": "桌面宠物迎来番茄钟。"},
        {"title": "Pebblo 使用指南", "url": "https://news.example/pebblo-2", "snippet": ""},
    ]

    def __init__(self):
        self.requests: list[dict] = []
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def cors(self):
                self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin") or "*")
                self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")
                self.send_header("Access-Control-Allow-Headers", "Content-Type, Authorization")

            def do_OPTIONS(self):
                server.requests.append({"method": "OPTIONS", "path": self.path})
                self.send_response(204)
                self.cors()
                self.end_headers()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(length) or b"null")
                server.requests.append({"method": "POST", "path": self.path, "json": body})
                found = self.path == "/nibbo/api/web-search"
                reply = json.dumps({"results": server.results} if found else {"message": "no such path"}).encode()
                self.send_response(200 if found else 404)
                self.cors()
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

        self.http = LoopbackHttp(Handler)
        self.url = self.http.url

    def close(self) -> None:
        self.http.close()


class TestChatTools(DesktopReachCase):
    def open_dialog(self, base_url: str, mode: str = "advice"):
        program, ctl = self.launch(onboarded=True)
        self.show_or_skip(ctl, "dialog", "open_dialog_window", {})
        patch = {"aiProvider": "custom", "baseUrl": base_url, "model": "test-model", "aiApiMode": "chat",
                 "desktopControlMode": mode}
        self.assertTrue(ctl.eval("settings", dialog.USE_SERVER.replace("PATCH", js(patch))))
        wait_until(lambda: ctl.eval("dialog", dialog.PLACEHOLDER) == dialog.CHAT_PLACEHOLDER, 10,
                   message="the dialog took over the settings")
        wait_until(lambda: ctl.eval("dialog", "return JSON.parse(localStorage.getItem('pebblo-store'))"
                                              ".state.settings.desktopControlMode;") == mode, 5,
                   message="the mode taken over")
        return program, ctl

    def chat_server(self) -> dialog.LoopbackChat:
        server = dialog.LoopbackChat(gap=0.05)
        self.addCleanup(server.close)
        return server

    def say(self, ctl, text: str) -> str:
        before = ctl.eval("dialog", "return JSON.parse(localStorage.getItem('pebblo-store')).state.messages.length;")
        self.assertTrue(ctl.eval("dialog", dialog.SEND.replace("TEXT", js(text))))
        done = LAST_ASSISTANT.replace("messages.length >= 2", f"messages.length >= {before + 2}")
        return wait_until(lambda: ctl.eval("dialog", done), 15, message=f"the answer to {text}")

    def test_opening_the_settings_in_assist_mode(self):
        server = self.chat_server()
        program, ctl = self.open_dialog(f"{server.url}/v1", "assist")
        self.assertEqual(self.say(ctl, "打开设置"), "工具执行记录：window.open\n状态：已执行\n已打开设置。")
        self.wait_visible(ctl, "settings")
        self.assertEqual([r for r in server.requests if r["json"].get("stream")], [])

    def test_moving_the_pointer_in_full_mode(self):
        server = self.chat_server()
        program, ctl = self.open_dialog(f"{server.url}/v1", "full")
        self.assertEqual(self.say(ctl, "把鼠标移到 100, 200"),
                         "工具执行记录：desktop.mouse\n状态：已执行\n已移动鼠标到 x=100, y=200。")
        self.assertEqual(self.pointer(), (100, 200))
        self.assertEqual(ctl.eval("dialog", AGENT_LOG), [["desktop.mouse", "已执行", "dialog"]])

    def test_counts_and_everyday_chat_reach_the_ai(self):
        server = self.chat_server()
        server.replies += [["好的"], ["下午四点"]]
        program, ctl = self.open_dialog(f"{server.url}/v1", "full")
        # Whatever "10, 0" would hit lies in the counting window.
        clicks = self.fixture("clicks", 0, 0, 200, 200)
        self.assertEqual(self.say(ctl, "点击率从 10,000 提升到 20,000"), "好的")
        self.assertEqual(self.say(ctl, "现在几点了"), "下午四点")
        self.assertEqual(self.fixture_lines(clicks, 1, 1), [], "no click reached the desktop")
        # The counting window does see a click at (10, 0), the one a misread pair would make.
        self.call(ctl, "desktop_move_mouse", {"x": 10, "y": 0})
        self.call(ctl, "desktop_left_click")
        self.assertEqual(self.fixture_lines(clicks, 1, 2), ["press 1 10 0"])
        asked = [json.dumps(r["json"], ensure_ascii=False) for r in server.requests if r["json"].get("stream")]
        self.assertEqual(len(asked), 2)
        self.assertIn("点击率从 10,000 提升到 20,000", asked[0])
        self.assertIn("现在几点了", asked[1])
        self.assertEqual(ctl.eval("dialog", AGENT_LOG), [])

    def test_a_web_search_through_the_loopback_service(self):
        search = LoopbackSearch()
        self.addCleanup(search.close)
        program, ctl = self.open_dialog(f"{search.url}/nibbo/v1")
        self.assertEqual(self.say(ctl, "搜索一下 pebblo 新闻"), "\n".join([
            "工具执行记录：web.search",
            "状态：已搜索：pebblo 新闻",
            "我联网搜索了「pebblo 新闻」，先把可参考来源列出来：",
            "1. Pebblo 发布新版本",
            "   https://news.example/pebblo-1",
            "   桌面宠物迎来番茄钟。",
            "2. Pebblo 使用指南",
            "   https://news.example/pebblo-2",
            "",
            "如果你要更完整的结论，我可以基于这些来源继续整理。",
        ]))
        posts = [r for r in search.requests if r["method"] == "POST"]
        self.assertEqual(posts, [{"method": "POST", "path": "/nibbo/api/web-search", "json": {"query": "pebblo 新闻"}}])
        self.assertEqual({r["path"] for r in search.requests}, {"/nibbo/api/web-search"}, "no AI request")

    def test_the_speech_bubble_lists_the_todos(self):
        server = self.chat_server()
        program, ctl = self.open_dialog(f"{server.url}/v1")
        wait_until(lambda: ctl.eval("speech", "return JSON.parse(localStorage.getItem('pebblo-store'))"
                                              ".state.settings.baseUrl;") == f"{server.url}/v1", 5,
                   message="the bubble took over the settings")
        self.call(ctl, "show_speech_window", {"text": "在呢"})
        sent = wait_until(lambda: ctl.eval("speech", SPEECH_SEND.replace("TEXT", js("列出待办"))), 5,
                          message="the bubble's input")
        self.assertTrue(sent)
        reply = wait_until(lambda: ctl.eval("speech", SPEECH_REPLY), 10, message="the bubble's answer")
        self.assertEqual(reply, "工具执行记录：todo.list\n当前没有未完成待办。")
        self.assertEqual(ctl.eval("speech", AGENT_LOG), [["todo.list", "已处理", "speech"]])
        self.assertEqual([r for r in server.requests if r["json"].get("stream")], [])
