"""The data folder: the user's alone, and a folder that cannot keep web storage writes (a full
disk, a read-only mount) is told in every window until it can again."""

import os
import stat
import subprocess
from pathlib import Path

from case import LABELS, ProgramCase
from control import wait_until

ADD_TODO = 'window.__pebbloKeySync.store.getState().addTodo(TEXT); return true;'
ONBOARDED = "window.__pebbloKeySync.store.getState().updateSettings({ onboardingDone: true }); return true;"
ADD_DUE_TODO = 'window.__pebbloKeySync.store.getState().addTodo(TEXT, Date.now() + 3000); return true;'
HELD_TODOS = "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);"
STORED_TODOS = """
  const raw = localStorage.getItem("pebblo-store");
  return raw === null ? [] : JSON.parse(raw).state.todos.map((t) => t.text);
"""
NOTICE = 'return document.querySelector(\'[data-testid="storage-problem"]\')?.textContent ?? null;'


def mode(path: Path) -> int:
    return stat.S_IMODE(os.lstat(path).st_mode)


class TestDataFolder(ProgramCase):
    def open_modes(self, program) -> dict:
        """Every folder below the data and cache folders that is not 0700, and every file that
        is not 0600, with its mode; links are not followed."""
        roots = (program.app_data, program.cache_home / program.app_data.name)
        found = {}
        for path in (p for root in roots for p in [root, *root.rglob("*")]):
            if path.is_symlink() or not (path.is_dir() or path.is_file()):
                continue
            if mode(path) != (0o700 if path.is_dir() else 0o600):
                found[str(path)] = oct(mode(path))
        return found

    def test_everything_in_the_data_folders_is_the_users_alone(self):
        for case in ("fresh", "left open before"):
            with self.subTest(case=case):
                program = self.new_program()
                if case == "left open before":
                    # As an older version, or a hand with the usual umask, left them.
                    program.create_marker()
                    old = program.app_data / "webkit" / "localstorage"
                    old.mkdir(parents=True)
                    (old / "left-over.localstorage").write_bytes(b"x")
                    for path in (program.app_data, *program.app_data.rglob("*")):
                        os.chmod(path, 0o755 if path.is_dir() else 0o644)
                program, ctl = self.launch(program=program)
                # Ended before anything is judged: the next case's start would hand itself to
                # a program still running.
                try:
                    ctl.eval("settings", ADD_TODO.replace("TEXT", '"私密的待办"'))
                    # The live store with its journal: WebKit's own files, made while it runs.
                    wait_until(lambda: next(program.app_data.rglob("*.localstorage-wal"), None), 10,
                               message="the web storage journal")
                    finished = self.invoke(ctl, "pet", "finish_onboarding", {})
                    while_running = self.open_modes(program)
                finally:
                    ctl.close()
                    program.stop()
                self.assertEqual(finished, {"settled": "resolved", "value": None})
                self.assertTrue(program.marker.is_file())
                self.assertEqual(while_running, {}, "while it runs")
                self.assertEqual(self.open_modes(program), {}, "after the end")
                self.assertTrue(next(program.app_data.rglob("*.localstorage"), None), "the store was written")

    def mount(self, where: Path, size: str) -> None:
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        where.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", str(where)], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", str(where)], check=False)

    def notices(self, ctl) -> dict:
        return {label: ctl.eval(label, NOTICE) for label in LABELS}

    def expect_notice(self, ctl, words: str, timeout: float = 10.0) -> None:
        wait_until(lambda: all(n is not None and words in n for n in self.notices(ctl).values()), timeout,
                   interval=0.2, message=f"the notice saying {words} in every window")

    def expect_no_notice(self, ctl, timeout: float = 10.0) -> None:
        wait_until(lambda: all(n is None for n in self.notices(ctl).values()), timeout, interval=0.2,
                   message="no notice in any window")

    def test_a_full_disk_is_told_in_every_window_until_there_is_room_again(self):
        program = self.new_program()
        self.mount(program.app_data, "8m")
        program.create_marker()
        program, ctl = self.launch(program=program)
        ctl.eval("settings", ADD_TODO.replace("TEXT", '"空间够的时候"'))
        self.expect_no_notice(ctl, timeout=5)
        filler = program.app_data / "filler"
        subprocess.run(["dd", "if=/dev/zero", f"of={filler}", "bs=64k"], capture_output=True)
        ctl.eval("settings", ADD_TODO.replace("TEXT", '"磁盘满了以后"'))
        self.expect_notice(ctl, "存储空间不足")
        self.assertIn("之后的更改可能无法保存", self.notices(ctl)["pet"])
        filler.unlink()
        ctl.eval("dialog", ADD_TODO.replace("TEXT", '"又有空间了"'))
        self.expect_no_notice(ctl)

    def test_a_read_only_data_folder_is_told_in_every_window_until_it_is_writable_again(self):
        program = self.new_program()
        self.mount(program.app_data, "16m")
        program.create_marker()
        # Made read-only while nothing has a file open in it, as a remount needs.
        subprocess.run(["mount", "-o", "remount,ro", str(program.app_data)], check=True)
        program, ctl = self.launch(program=program)
        ctl.eval("settings", ADD_TODO.replace("TEXT", '"只读的时候"'))
        self.expect_notice(ctl, "只读")
        self.assertIn("之后的更改可能无法保存", self.notices(ctl)["dialog"])
        subprocess.run(["mount", "-o", "remount,rw", str(program.app_data)], check=True)
        self.expect_no_notice(ctl)

    def test_windows_agree_while_the_folder_is_read_only_and_store_what_they_agreed_once_it_is_not(self):
        from test_reminders import NotifyCalls

        program = self.new_program()
        self.mount(program.app_data, "16m")
        program.create_marker()
        # Used before: the stored state says the onboarding is done.
        program, ctl = self.launch(program=program)
        ctl.eval("settings", ONBOARDED)
        ctl.eval("settings", ADD_TODO.replace("TEXT", '"之前的"'))
        ctl.quit()
        self.assertEqual(program.wait_exit(15), 0, program.stderr_text())
        ctl.close()
        program.stop()
        subprocess.run(["mount", "-o", "remount,ro", str(program.app_data)], check=True)
        program, ctl = self.launch(program=program)
        self.expect_notice(ctl, "只读")
        calls = NotifyCalls(self.desktop.env())
        self.addCleanup(calls.stop)
        ctl.eval("settings", ADD_DUE_TODO.replace("TEXT", '"设置里加的提醒"'))
        wait_until(lambda: "设置里加的提醒" in ctl.eval("pet", HELD_TODOS), 10, message="the pet holds the to-do")
        wait_until(lambda: any(c.body == "设置里加的提醒" for c in calls.calls()), 20,
                   message="the reminder of the to-do added in settings")
        # WebKit reads nothing from a folder it cannot write to; what it held comes back after.
        added = ["设置里加的提醒"]
        for n in range(20):
            for label in ("settings", "dialog", "pet"):
                text = f"{label} {n}"
                ctl.eval(label, ADD_TODO.replace("TEXT", f'"{text}"'))
                added.append(text)
        for label in LABELS:
            wait_until(lambda: sorted(ctl.eval(label, HELD_TODOS)) == sorted(added), 10,
                       message=f"{label} holds all {len(added)} to-dos")
        subprocess.run(["mount", "-o", "remount,rw", str(program.app_data)], check=True)
        self.expect_no_notice(ctl)
        added.append("之前的")
        wait_until(lambda: sorted(ctl.eval("pet", STORED_TODOS)) == sorted(added), 10,
                   message="what the windows agreed is stored beside what was stored before")
        ctl.quit()
        self.assertEqual(program.wait_exit(15), 0, program.stderr_text())
        ctl.close()
        program.stop()
        program, ctl = self.launch(program=program)
        self.assertEqual(sorted(ctl.eval("pet", STORED_TODOS)), sorted(added))
