"""One web storage for all six windows, kept across a graceful quit and restart."""

import os
import sqlite3
from pathlib import Path

from case import LABELS, ProgramCase
from control import js, wait_until

VALUE = "值 ✓ " + "x" * 1000

WATCH = """
  window.__e2eStorage = [];
  window.addEventListener("storage", (e) =>
    window.__e2eStorage.push({ key: e.key, oldValue: e.oldValue, newValue: e.newValue }));
  return true;
"""

HOOKED = "return !!window.__pebbloKeySync;"
ADD_IMAGE_MESSAGE = """
  window.__pebbloKeySync.store.getState().addMessage({ role: "user", content: TEXT,
    attachments: [{ id: "e2e-image", type: "image", name: "大图.png", dataUrl: URL, mimeType: "image/png" }] });
  return true;
"""
STORED_MESSAGES = """
  const raw = localStorage.getItem("pebblo-store");
  return raw === null ? [] : JSON.parse(raw).state.sessions.flatMap((s) => s.messages.map((m) => m.content));
"""


class TestStorage(ProgramCase):
    def test_a_write_in_one_window_raises_storage_in_the_others(self):
        program, ctl = self.launch(onboarded=True)
        others = [label for label in LABELS if label != "settings"]
        for label in LABELS:
            ctl.eval(label, WATCH)
        ctl.eval("settings", f'localStorage.setItem("e2e-key", {js(VALUE)}); return null;')
        expected = [{"key": "e2e-key", "oldValue": None, "newValue": VALUE}]
        for label in others:
            got = wait_until(lambda: ctl.eval(label, "return window.__e2eStorage;"), 5,
                             message=f"storage event in {label}")
            self.assertEqual(got, expected, label)
            self.assertEqual(ctl.eval(label, 'return localStorage.getItem("e2e-key");'), VALUE)
        self.assertEqual(ctl.eval("settings", "return window.__e2eStorage;"), [],
                         "the writer gets no event of its own")

    def test_stored_values_survive_a_graceful_quit_and_restart(self):
        program, ctl = self.launch(onboarded=True)
        ctl.eval("pet", f'localStorage.setItem("e2e-key", {js(VALUE)}); return null;')
        ctl.quit()
        self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
        ctl.close()
        program.stop()
        program, ctl = self.launch(program=program)
        for label in ("pet", "image-preview"):
            self.assertEqual(ctl.eval(label, 'return localStorage.getItem("e2e-key");'), VALUE, label)
        storage = program.app_data
        self.assertTrue(storage.is_dir(), "web storage lives in the application data folder")

    def test_a_change_right_before_a_quit_is_kept(self):
        # A chat message with a large image takes the network process a while to commit; the
        # quit comes at once, and the message must still be there after a restart.
        image = "data:image/png;base64," + "iVBORw0KGgo" * 55_000
        for trial in range(12):
            with self.subTest(trial=trial):
                text = f"退出前的消息 {trial}"
                with self.running(onboarded=True) as (program, ctl):
                    wait_until(lambda: ctl.eval("dialog", HOOKED), 30, message="the dialog's store")
                    ctl.eval("dialog", ADD_IMAGE_MESSAGE.replace("TEXT", js(text)).replace("URL", js(image)))
                    ctl.quit()
                    self.assertEqual(program.wait_exit(15), 0, program.stderr_text())
                with self.running(program=program) as (program, ctl):
                    self.assertIn(text, ctl.eval("pet", STORED_MESSAGES))


HOOKED_EVERYWHERE = "return !!window.__pebbloKeySync;"
ADD_TODO = "window.__pebbloKeySync.store.getState().addTodo(TEXT, DUE); return true;"
HELD_TODOS = "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);"
STORED_TODOS = """
  const raw = localStorage.getItem("pebblo-store");
  return raw === null ? [] : JSON.parse(raw).state.todos.map((t) => t.text);
"""
NOTICE = 'return document.querySelector(\'[data-testid="storage-problem"]\')?.textContent ?? null;'
DISMISS = 'document.querySelector(\'[data-testid="storage-problem"] button\').click(); return true;'
PET_DRAWN = 'return document.querySelector(\'[data-testid="pet-view"]\') !== null;'
REPLY = """
  const s = window.__pebbloKeySync.store.getState();
  s.addMessage({ role: "user", content: "说很多很多" });
  s.addMessage({ role: "assistant", content: "长".repeat(SIZE) });
  return true;
"""
STORED_REPLY = """
  const raw = localStorage.getItem("pebblo-store");
  const messages = raw === null ? [] : JSON.parse(raw).state.sessions.flatMap((s) => s.messages);
  return messages.map((m) => m.content.length);
"""


def stored_value_file(program) -> Path:
    return next(program.app_data.rglob("*.localstorage"))


def write_stored_value(program, text: str) -> None:
    """Puts `text` under "pebblo-store" in web storage's file, with the program stopped."""
    with sqlite3.connect(stored_value_file(program)) as db:
        (old,) = db.execute("SELECT value FROM ItemTable WHERE key = 'pebblo-store'").fetchone()
        # WebKit keeps each value as the page's UTF-16 text.
        assert bytes(old).decode("utf-16-le").startswith('{"state"'), bytes(old)[:40]
        db.execute("UPDATE ItemTable SET value = ? WHERE key = 'pebblo-store'", (text.encode("utf-16-le"),))


class TestStoredValueProblems(ProgramCase):
    def hooked(self, ctl, labels=LABELS):
        for label in labels:
            wait_until(lambda: ctl.eval(label, HOOKED_EVERYWHERE, timeout=30), 30, message=f"the store of {label}")

    def add_todo(self, ctl, label, text, due="undefined"):
        self.assertTrue(ctl.eval(label, ADD_TODO.replace("TEXT", js(text)).replace("DUE", due)))

    def stopped_gracefully(self, program, ctl):
        ctl.quit()
        self.assertEqual(program.wait_exit(15), 0, program.stderr_text())

    def test_an_unreadable_stored_value_goes_to_a_file_and_the_program_starts_afresh(self):
        from test_reminders import NotifyCalls

        bom_json = '{"state":{"todos":[{"id":"t1","text":"带BOM的","done":false,"createdAt":1}]},"version":6}'
        for name, raw in [("a state that is a text", '{"state":"x","version":6}'),
                          ("a lone brace", "{"), ("a top-level list", "[1]")]:
            with self.subTest(name):
                program = self.new_program()
                with self.running(onboarded=True, program=program) as (program, ctl):
                    self.hooked(ctl, ["settings"])
                    self.add_todo(ctl, "settings", "旧的待办")
                    self.stopped_gracefully(program, ctl)
                write_stored_value(program, raw)
                with self.running(program=program) as (program, ctl):
                    self.hooked(ctl)
                    wait_until(lambda: ctl.eval("pet", PET_DRAWN), 10, message="the pet drawn")
                    notice = wait_until(lambda: ctl.eval("pet", NOTICE), 10, message="the notice in the pet window")
                    self.assertTrue(notice.startswith("本地数据无法读取，已从初始状态重新开始。原来的数据已原样另存为："), notice)
                    copy = Path(notice.split("另存为：", 1)[1].removesuffix("知道了"))
                    self.assertEqual(copy.parent, program.app_data)
                    self.assertEqual(copy.read_bytes(), raw.encode())
                    self.assertEqual(oct(os.stat(copy).st_mode & 0o777), oct(0o600))
                    for label in ("dialog", "settings"):
                        self.assertEqual(ctl.eval(label, NOTICE), notice, label)
                    # The reminders run.
                    calls = NotifyCalls(self.desktop.env())
                    self.addCleanup(calls.stop)
                    self.add_todo(ctl, "dialog", "三秒后的提醒", "Date.now() + 3000")
                    wait_until(lambda: any(c.body == "三秒后的提醒" for c in calls.calls()), 20,
                               message="the reminder of a to-do added after the fresh start")
                    calls.stop()
                    # Seen in one window, gone from all; the copy stays as it is.
                    ctl.eval("settings", DISMISS)
                    for label in LABELS:
                        wait_until(lambda: ctl.eval(label, NOTICE) is None, 5, message=f"no notice in {label}")
                    self.stopped_gracefully(program, ctl)
                with self.running(program=program) as (program, ctl):
                    self.hooked(ctl, ["pet"])
                    self.assertEqual(ctl.eval("pet", STORED_TODOS), ["三秒后的提醒"])
                    self.assertIsNone(ctl.eval("pet", NOTICE))
                    self.assertTrue(ctl.eval("pet", PET_DRAWN))
                    self.assertEqual(copy.read_bytes(), raw.encode())
        with self.subTest("JSON with a byte-order mark"):
            program = self.new_program()
            with self.running(onboarded=True, program=program) as (program, ctl):
                self.hooked(ctl, ["settings"])
                self.add_todo(ctl, "settings", "旧的待办")
                self.stopped_gracefully(program, ctl)
            write_stored_value(program, "\ufeff" + bom_json)
            with self.running(program=program) as (program, ctl):
                self.hooked(ctl)
                for label in LABELS:
                    self.assertEqual(ctl.eval(label, HELD_TODOS), ["带BOM的"], label)
                self.assertIsNone(ctl.eval("pet", NOTICE))
                self.assertEqual(list(program.app_data.glob("pebblo-store-unreadable-*")), [])

    def test_a_reply_too_large_to_store_is_cut_and_takes_no_later_change_with_it(self):
        program, ctl = self.launch(onboarded=True)
        self.hooked(ctl)
        # Far more than web storage's few million characters.
        self.assertTrue(ctl.eval("dialog", REPLY.replace("SIZE", "3_330_000"), timeout=60))
        for label in LABELS:
            wait_until(lambda: "存储空间不足" in (ctl.eval(label, NOTICE) or ""), 10,
                       message=f"the notice in {label}")
        notice = ctl.eval("pet", NOTICE)
        self.assertIn("过长消息中第", notice)
        self.add_todo(ctl, "dialog", "回复之后的待办")
        self.add_todo(ctl, "pet", "宠物窗口的待办")
        self.add_todo(ctl, "dialog", "再一条")
        self.stopped_gracefully(program, ctl)
        ctl.close()
        program.stop()
        program, ctl = self.launch(program=program)
        self.hooked(ctl, ["pet"])
        self.assertEqual(ctl.eval("pet", STORED_TODOS), ["回复之后的待办", "宠物窗口的待办", "再一条"])
        lengths = ctl.eval("pet", STORED_REPLY)
        self.assertEqual(lengths[0], len("说很多很多"))
        self.assertGreater(lengths[1], 100_000, "the start of the reply is kept")
        self.assertLess(lengths[1], 3_330_000)
