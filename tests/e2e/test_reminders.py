"""Reminders in the real program: one notification from one window when a to-do falls due,
the catch-up after a restart, bodies that reach a markup-reading service as the user typed
them, and the quick reminder entry from a page and from Ctrl+Shift+R."""

from __future__ import annotations

import html
import re
import subprocess
import threading
import time
from dataclasses import dataclass

from case import ProgramCase
from control import js, wait_until

TITLE = "Pebblo提醒 🔔"
PANEL_PLACEHOLDER = "添加待办… 例如：明天下午三点提醒我交报告"

# Written by one window as any store change is: the others re-read it through the storage
# event. Nothing is stored before the first change; an older version goes through the
# migration, which fills in every other field.
PATCH_STORE = """
  const blob = JSON.parse(localStorage.getItem("pebblo-store") ?? '{"state":{"settings":{}},"version":5}');
  blob.state.settings = { ...blob.state.settings, onboardingDone: true };
  const now = Date.now();
  blob.state.todos = [...(blob.state.todos ?? []), ...TODOS.map(([text, dueIn], i) => ({
    id: crypto.randomUUID(), text, done: false, dueAt: now + dueIn, createdAt: now,
  }))];
  localStorage.setItem("pebblo-store", JSON.stringify(blob));
  return blob.state.todos.map((t) => t.dueAt);
"""

ADD_IN_PANEL = """
  const field = document.querySelector(`input[placeholder=${JSON.stringify(PLACEHOLDER)}]`);
  if (!field) return null;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setValue.call(field, TEXT);
  field.dispatchEvent(new Event("input", { bubbles: true }));
  await new Promise((resolve) => setTimeout(resolve, 50));
  document.querySelector('button[aria-label="添加待办"]').click();
  await new Promise((resolve) => setTimeout(resolve, 50));
  return JSON.parse(localStorage.getItem("pebblo-store")).state.todos.at(-1);
"""

PANEL = """
  const panel = document.querySelector('[data-testid="todo-panel"]');
  const field = document.querySelector(`input[placeholder=${JSON.stringify(PLACEHOLDER)}]`);
  return {
    shown: panel !== null && panel.textContent.includes("待办事项"),
    fieldFocused: field !== null && document.activeElement === field,
    rows: [...document.querySelectorAll('[data-testid="todo-row"]')].map((row) =>
      row.querySelector('[data-testid="todo-due"]')?.textContent ?? ""),
  };
"""

CHAT_TAB = """
  [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes("对话")).click();
  await new Promise((resolve) => setTimeout(resolve, 50));
  return document.querySelector('[role="tab"][aria-selected="true"]').textContent;
"""

STORED_NOTIFIED = """
  return JSON.parse(localStorage.getItem("pebblo-store")).state.todos
    .filter((t) => t.dueAt).map((t) => t.notifiedAt ?? null);
"""

SHOW_NOTIFICATION = "new Notification(TITLE, { body: BODY }); return true;"


@dataclass
class Notify:
    at: float
    app_name: str
    icon: str
    summary: str
    body: str
    actions: list[str]


class NotifyCalls:
    """Every Notify call that reaches the session bus, with its arguments and when it came."""

    RULE = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"

    def __init__(self, env):
        self._calls: list[Notify] = []
        self._lock = threading.Lock()
        self._proc = subprocess.Popen(["dbus-monitor", "--session", self.RULE], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(0.5)  # the monitor's match rule is in place once it has started

    def _read(self):
        assert self._proc.stdout is not None
        block: list[str] = []
        started = 0.0
        for line in self._proc.stdout:
            if line.startswith("method call") or line.startswith("signal"):
                self._finish(block, started)
                # The bus's own time of the call, not when this reader got to it.
                stamp = re.search(r"time=(\d+\.\d+)", line)
                block, started = [line], float(stamp.group(1)) if stamp else time.time()
            elif block:
                block.append(line)
                # The expiry timeout is Notify's last argument: the call is complete.
                if line.startswith("   int32 "):
                    self._finish(block, started)
                    block = []
        self._finish(block, started)

    def _finish(self, block: list[str], at: float):
        if not block or "member=Notify" not in block[0]:
            return
        text = "".join(block[1:])
        strings = re.findall(r'^   string "(.*)"$', text, re.M)
        actions = re.search(r'^   array \[\n(.*?)^   \]', text, re.M | re.S)
        call = Notify(at, strings[0], strings[1], strings[2], strings[3],
                      re.findall(r'string "(.*)"', actions.group(1)) if actions else [])
        with self._lock:
            self._calls.append(call)

    def calls(self) -> list[Notify]:
        with self._lock:
            return list(self._calls)

    def stop(self):
        self._proc.terminate()
        try:
            self._proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self._proc.kill()


class TestReminders(ProgramCase):
    def watch(self) -> NotifyCalls:
        calls = NotifyCalls(self.desktop.env())
        self.addCleanup(calls.stop)
        return calls

    def key(self, chord: str):
        subprocess.run(["xdotool", "key", chord], env=self.desktop.env(), check=True, timeout=5)

    def store_todos(self, ctl, todos, window="settings") -> list[int]:
        return ctl.eval(window, PATCH_STORE.replace("TODOS", js(todos)))

    def panel(self, ctl) -> dict:
        return ctl.eval("dialog", PANEL.replace("PLACEHOLDER", js(PANEL_PLACEHOLDER)))

    def expect_one(self, calls: NotifyCalls, due_ms: int, body: str, margin: float = 3.0) -> Notify:
        """Waits until `margin` seconds after the due time, then expects exactly one Notify."""
        time.sleep(max(0.0, due_ms / 1000 + margin + 0.5 - time.time()))
        got = calls.calls()
        self.assertEqual(len(got), 1, got)
        call = got[0]
        self.assertEqual((call.summary, call.body, call.icon), (TITLE, body, ""))
        self.assertEqual([a for a in call.actions if a != "default"], [])
        self.assertGreaterEqual(call.at, due_ms / 1000 - 0.05, "not before its time")
        self.assertLessEqual(call.at, due_ms / 1000 + margin, "within 3 s of its time")
        return call

    def open_panel(self, ctl) -> None:
        """Shows the dialog on its to-do tab."""
        self.show_or_skip(ctl, "dialog", "open_todo_panel", {})
        wait_until(lambda: self.panel(ctl)["shown"] or None, 10, message="the to-do tab")

    def add_in_panel(self, ctl, text: str) -> dict:
        script = ADD_IN_PANEL.replace("PLACEHOLDER", js(PANEL_PLACEHOLDER)).replace("TEXT", js(text))
        todo = ctl.eval("dialog", script)
        self.assertIsNotNone(todo, "the to-do added in the panel")
        return todo

    def test_exactly_one_window_notifies_a_due_todo_also_with_the_pet_hidden(self):
        program, ctl = self.launch(onboarded=True)
        self.store_todos(ctl, [])
        self.open_panel(ctl)
        self.show_or_skip(ctl, "settings", "open_settings", {})
        for pet_hidden in (False, True):
            with self.subTest(pet_hidden=pet_hidden):
                if pet_hidden:
                    self.key("ctrl+alt+p")
                    self.wait_visible(ctl, "pet", False)
                calls = self.watch()
                todo = self.add_in_panel(ctl, "半分钟后喝水")
                self.assertEqual(todo["text"], "喝水")
                self.expect_one(calls, todo["dueAt"], "喝水")
                calls.stop()

    def test_a_reminder_the_desktop_did_not_show_stays_due_until_one_shows(self):
        program, ctl = self.launch(onboarded=True)
        self.desktop.stop_notifications()
        self.addCleanup(self.desktop.start_notifications)
        calls = self.watch()
        [due] = self.store_todos(ctl, [["没显示的提醒", 3000]])
        # The one Notify call of the due time goes out and fails; nothing calls again.
        wait_until(lambda: calls.calls() or None, 15, message="the reminder's Notify call")
        time.sleep(max(0.0, due / 1000 + 4 - time.time()))
        self.assertEqual(len(calls.calls()), 1, calls.calls())
        self.assertEqual(ctl.eval("pet", STORED_NOTIFIED), [None])
        self.open_panel(ctl)
        self.assertEqual(len(self.panel(ctl)["rows"]), 1)
        self.assertNotIn("已提醒", ctl.eval("dialog", "return document.body.textContent;"))

        self.desktop.start_notifications()
        # Any change to the to-do list plans the reminders again.
        ctl.eval("settings", 'window.__pebbloKeySync.store.getState().addTodo("另一件事"); return true;')
        wait_until(lambda: len(calls.calls()) == 2 or None, 15, message="the catch-up notification")
        wait_until(lambda: ctl.eval("pet", STORED_NOTIFIED)[0] or None, 5, message="the to-do marked")
        marked = ctl.eval("pet", STORED_NOTIFIED)[0]
        time.sleep(2)
        self.assertEqual([c.body for c in calls.calls()], ["没显示的提醒", "没显示的提醒"])
        self.assertEqual(ctl.eval("pet", STORED_NOTIFIED)[0], marked, "marked once")

    def test_todos_due_while_the_program_was_not_running_are_caught_up_in_one_notification(self):
        program, ctl = self.launch(onboarded=True)
        dues = self.store_todos(ctl, [["交报告", 20_000], ["买牛奶", 25_000]])
        ctl.quit()
        self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
        time.sleep(max(0.0, dues[-1] / 1000 + 1 - time.time()))

        calls = self.watch()
        program, ctl = self.launch(program=program)
        got = wait_until(lambda: calls.calls() or None, 15, message="the catch-up notification")
        time.sleep(2)  # nothing else follows
        got = calls.calls()
        self.assertEqual([(c.summary, c.body) for c in got], [(TITLE, "有 2 个待办已到时间，先看看「交报告」？")])

        self.open_panel(ctl)
        rows = wait_until(lambda: (lambda r: r if len(r) == 2 and all(" · 已提醒" in d for d in r) else None)(
            self.panel(ctl)["rows"]), 5, message="both rows notified")
        self.assertTrue(all(d.endswith(" · 已过期 · 已提醒") for d in rows), rows)

    def test_bodies_reach_a_markup_reading_service_as_typed(self):
        caps = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                               "--object-path", "/org/freedesktop/Notifications", "--method",
                               "org.freedesktop.Notifications.GetCapabilities"],
                              env=self.desktop.env(), capture_output=True, text=True, timeout=5).stdout
        self.assertIn("'body-markup'", caps, "the suite's notification service reads markup")
        program, ctl = self.launch(onboarded=True)
        calls = self.watch()
        typed = "M&M's <b>x</b>"
        [due] = self.store_todos(ctl, [[typed, 3_000]])
        call = self.expect_one(calls, due, html.escape(typed, quote=True).replace("&#x27;", "&apos;"))
        self.assertNotIn("<", call.body)
        self.assertEqual(html.unescape(call.body), typed)

        # Another window's notification, as the pomodoro's, takes the same path, once.
        calls.stop()
        calls = self.watch()
        title, body = "🍅 专注结束！", "休息 5 分钟，继续加油～ <i>&</i>"
        self.assertTrue(ctl.eval("dialog", SHOW_NOTIFICATION.replace("TITLE", js(title)).replace("BODY", js(body))))
        wait_until(lambda: calls.calls() or None, 5, message="the pomodoro's notification")
        time.sleep(1.5)
        got = calls.calls()
        self.assertEqual(len(got), 1, got)
        self.assertEqual(got[0].summary, title)
        self.assertEqual(html.unescape(got[0].body), body)
        self.assertNotIn("<", got[0].body)

    def test_the_quick_reminder_entry_shows_the_todo_tab_where_the_dialog_was(self):
        program, ctl = self.launch(onboarded=True)
        self.store_todos(ctl, [])
        self.open_panel(ctl)
        for how in ("command", "shortcut"):
            with self.subTest(how=how):
                self.assertIn("对话", ctl.eval("dialog", CHAT_TAB))
                # Another window in front, so the dialog has to come forward.
                self.show_or_skip(ctl, "settings", "open_settings", {})
                self.wait_focused(ctl, "settings")
                before = ctl.window("dialog")
                if how == "command":
                    self.assertEqual(self.invoke(ctl, "pet", "quick_add_reminder", {}),
                                     {"settled": "resolved", "value": None})
                else:
                    self.key("ctrl+shift+r")
                wait_until(lambda: self.panel(ctl)["shown"] or None, 5, message="the to-do tab")
                window = self.wait_focused(ctl, "dialog")
                self.assertTrue(window["visible"])
                self.assertEqual((window["x"], window["y"]), (before["x"], before["y"]))
                time.sleep(0.3)
                self.assertFalse(self.panel(ctl)["fieldFocused"])
