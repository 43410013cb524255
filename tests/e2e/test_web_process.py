"""The six pages share one web process, also after it has crashed and the pages came back."""

import os
import signal
from pathlib import Path

from case import LABELS, ProgramCase
from control import wait_until

LOADED = "return document.readyState === 'complete' && !!window.__pebbloKeySync;"


def web_processes(program_pid: int) -> list[int]:
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if comm.startswith("WebKitWebProces") and fields[0] != "Z" and int(fields[1]) == program_pid:
            found.append(int(entry.name))
    return found


class TestWebProcess(ProgramCase):
    def test_after_a_crash_every_page_is_back_in_one_web_process(self):
        program, ctl = self.launch(onboarded=True)
        before = web_processes(program.pid)
        self.assertEqual(len(before), 1, before)
        ctl.eval("settings", 'window.__pebbloKeySync.store.getState().addTodo("崩溃前的待办"); return true;')
        os.kill(before[0], signal.SIGKILL)
        wait_until(lambda: before[0] not in web_processes(program.pid), 10, message="the web process ended")
        for label in LABELS:
            wait_until(lambda: ctl.eval(label, LOADED, timeout=2), 30, interval=0.1, message=f"{label} loaded again")
        after = web_processes(program.pid)
        self.assertEqual(len(after), 1, after)
        self.assertNotEqual(after, before)
        for label in LABELS:
            self.assertEqual(ctl.eval(label, "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);"),
                             ["崩溃前的待办"], label)

