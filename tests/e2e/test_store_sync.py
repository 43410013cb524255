"""Writes made while the windows are still starting reach every window and are never laid
over by a window that started late."""

import time

from case import LABELS, ProgramCase
from control import js, wait_until

HOOKED = "return !!window.__pebbloKeySync;"
ADD_TODO = 'window.__pebbloKeySync.store.getState().addTodo(TEXT); return true;'
HELD_TODOS = "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);"
STORED_TODOS = """
  const raw = localStorage.getItem("pebblo-store");
  return raw === null ? [] : JSON.parse(raw).state.todos.map((t) => t.text);
"""


class TestStoreSync(ProgramCase):
    def add_todo(self, ctl, label, text):
        self.assertTrue(ctl.eval(label, ADD_TODO.replace("TEXT", js(text))))

    def wait_hooked(self, ctl, label, timeout=30.0):
        # An eval waits for the page's first load, which is slow on a busy machine.
        wait_until(lambda: ctl.eval(label, HOOKED, timeout=timeout), timeout, interval=0.01,
                   message=f"the store of {label}")

    def test_two_windows_adding_right_after_start_keep_both(self):
        for start in range(20):
            with self.subTest(start=start), self.running(onboarded=True, pages=False) as (program, ctl):
                self.wait_hooked(ctl, "settings")
                self.wait_hooked(ctl, "dialog")
                self.add_todo(ctl, "settings", "A")
                time.sleep(1.0)
                self.add_todo(ctl, "dialog", "B")
                self.assertEqual(ctl.eval("pet", STORED_TODOS), ["A", "B"])

    def test_a_write_at_any_moment_of_the_start_reaches_every_window(self):
        for delay in (0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5):
            with self.subTest(delay=delay), self.running(onboarded=True, pages=False) as (program, ctl):
                started = time.monotonic()
                time.sleep(max(0.0, delay - (time.monotonic() - started)))
                # The first window whose store exists writes; the others may still be loading.
                writer = wait_until(lambda: next((label for label in LABELS
                                                  if ctl.eval(label, HOOKED, timeout=30)), None),
                                    30, interval=0.01, message="a window with its store")
                text = f"写于 {delay:g} s"
                self.add_todo(ctl, writer, text)
                for label in LABELS:
                    self.wait_hooked(ctl, label)
                for label in LABELS:
                    wait_until(lambda: ctl.eval(label, HELD_TODOS) == [text], 1.0,
                               message=f"{label} holds the to-do written by {writer}")
