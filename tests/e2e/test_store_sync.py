"""Writes made while the windows are still starting reach every window and are never laid
over by a window that started late."""

import os
import signal
import time
from pathlib import Path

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


# Each writer adds a to-do of its own every 50 ms; the page remembers what it added.
START_WRITERS = """
  window.__e2eAdded = [];
  window.__e2eWriters = NAMES.map((name) => {
    let n = 0;
    return setInterval(() => {
      const text = `${name} ${n++}`;
      window.__pebbloKeySync.store.getState().addTodo(text);
      window.__e2eAdded.push(text);
    }, 50);
  });
  return true;
"""
STOP_WRITERS = "window.__e2eWriters.forEach(clearInterval); return window.__e2eAdded;"
HELD_COUNT = "return window.__pebbloKeySync.store.getState().todos.length;"


class TestManyWriters(ProgramCase):
    def test_ten_writers_over_the_six_windows_for_a_minute_lose_nothing(self):
        program, ctl = self.launch(onboarded=True)
        writers = {label: [f"{label}-{i}" for i in range(2 if n < 4 else 1)] for n, label in enumerate(LABELS)}
        self.assertEqual(sum(len(w) for w in writers.values()), 10)
        for label in LABELS:
            wait_until(lambda: ctl.eval(label, HOOKED, timeout=30), 30, message=f"the store of {label}")
        for label, names in writers.items():
            self.assertTrue(ctl.eval(label, START_WRITERS.replace("NAMES", js(names))))
        time.sleep(60)
        added = []
        for label in LABELS:
            added += ctl.eval(label, STOP_WRITERS, timeout=30)
        stored = ctl.eval("pet", STORED_TODOS, timeout=30)
        lost = sorted(set(added) - set(stored))
        self.assertEqual((len(added), len(lost), lost[:5]), (len(added), 0, []),
                         f"{len(stored)} of {len(added)} kept")
        self.assertEqual(len(stored), len(set(stored)), "no to-do stored twice")
        # Each writer's own to-dos keep their order.
        for names in writers.values():
            for name in names:
                mine = [t for t in stored if t.rsplit(" ", 1)[0] == name]
                self.assertEqual(mine, [f"{name} {i}" for i in range(len(mine))], name)
        for label in LABELS:
            wait_until(lambda: ctl.eval(label, HELD_COUNT, timeout=30) == len(stored), 30,
                       message=f"{label} holds all {len(stored)} to-dos")
            self.assertEqual(ctl.eval(label, HELD_TODOS, timeout=30), stored, label)


def network_processes(program) -> list[int]:
    """The program's WebKit network processes that still run."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, ppid = stat[stat.rindex(")") + 2:].split()[:2]
        if int(ppid) == program.proc.pid and name.startswith("WebKitNetworkPr") and state != "Z":
            found.append(int(entry))
    return found


STORED_COUNT = """
  const raw = localStorage.getItem("pebblo-store");
  return raw === null ? 0 : JSON.parse(raw).state.todos.length;
"""


class TestNetworkProcessEnd(ProgramCase):
    def test_the_writes_pages_took_outlast_the_network_process(self):
        program, ctl = self.launch(onboarded=True)
        for label in LABELS:
            wait_until(lambda: ctl.eval(label, HOOKED, timeout=30), 30, message=f"the store of {label}")
        (killed,) = wait_until(lambda: network_processes(program) or None, 10, message="the network process")
        for label in LABELS:
            self.assertTrue(ctl.eval(label, START_WRITERS.replace("NAMES", js([label]))))
        wait_until(lambda: ctl.eval("pet", STORED_COUNT) >= 200, 60, message="200 to-dos written")
        os.kill(killed, signal.SIGKILL)
        wait_until(lambda: [p for p in network_processes(program) if p != killed] or None, 20,
                   message="the next network process")
        after = ctl.eval("pet", STORED_COUNT)
        wait_until(lambda: ctl.eval("pet", STORED_COUNT) >= after + 100, 60, message="100 more written")
        added = []
        for label in LABELS:
            added += ctl.eval(label, STOP_WRITERS, timeout=30)
        wait_until(lambda: set(ctl.eval("pet", STORED_TODOS, timeout=30)) >= set(added), 30,
                   message="every to-do a page took is stored")
        for label in LABELS:
            wait_until(lambda: set(ctl.eval(label, HELD_TODOS, timeout=30)) >= set(added), 30,
                       message=f"{label} holds every to-do")
        ctl.quit()
        self.assertEqual(program.wait_exit(15), 0, program.stderr_text())
        ctl.close()
        program.stop()
        program, ctl = self.launch(program=program)
        stored = ctl.eval("pet", STORED_TODOS, timeout=30)
        self.assertEqual(sorted(set(added) - set(stored)), [])
        self.assertEqual(len(stored), len(set(stored)), "no to-do stored twice")
