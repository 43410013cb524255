"""Files the pages save and choose, and their questions: a download goes through a save dialog
into a file only the user can read, a cancelled one leaves nothing; the test build can answer
the save dialog, the file chooser and confirm/alert, recording the questions."""

from __future__ import annotations

import stat
import time

from case import ProgramCase
from control import js, wait_until

SAVE = """
  const blob = new Blob([{text}], {{ type: "application/json" }});
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = {name};
  document.body.appendChild(a);
  a.click();
  a.remove();
  return true;
"""


class TestDownloads(ProgramCase):
    def save_from_page(self, ctl, text: str, name: str) -> None:
        self.assertTrue(ctl.eval("settings", SAVE.format(text=js(text), name=js(name))))

    def test_a_download_lands_where_the_dialog_says_readable_by_the_user_only(self):
        program, ctl = self.launch(onboarded=True)
        target = program.folder / "backup.json"
        ctl.answer_save_dialog(str(target))
        self.save_from_page(ctl, '{"a": 1}\n中文', "pebblo-backup-2025-05-14.json")
        wait_until(lambda: target.exists(), 10, message="the saved file")
        wait_until(lambda: target.read_bytes() == '{"a": 1}\n中文'.encode(), 5, message="its whole content")
        self.assertEqual(stat.S_IMODE(target.stat().st_mode), 0o600)
        parked = program.cache_home / "com.pebblo.app" / "downloads"
        wait_until(lambda: not any(parked.iterdir()), 5, message="nothing left in the private folder")
        self.assertEqual(stat.S_IMODE(parked.stat().st_mode), 0o700)

        # An existing file of that name is replaced whole, and still readable by the user alone.
        target.write_text("old")
        target.chmod(0o644)
        ctl.answer_save_dialog(str(target))
        self.save_from_page(ctl, "new", "x.json")
        wait_until(lambda: target.read_text() == "new", 10, message="the replaced file")
        self.assertEqual(stat.S_IMODE(target.stat().st_mode), 0o600)

    def test_a_cancelled_dialog_writes_nothing_anywhere(self):
        program, ctl = self.launch(onboarded=True)
        ctl.answer_save_dialog(None)
        self.save_from_page(ctl, "secret", "pebblo-backup.json")
        time.sleep(1.5)
        written = [p for p in program.folder.rglob("*") if p.is_file() and p.read_bytes() == b"secret"]
        self.assertEqual(written, [])

    def test_without_an_answer_the_toolkits_save_dialog_opens(self):
        program, ctl = self.launch(onboarded=True)
        self.save_from_page(ctl, "x", "pebblo-backup.json")
        dialog = wait_until(lambda: self.find_window("保存文件"), 10, message="the save dialog")
        self.assertTrue(dialog)
        self.wm_close(int(dialog))
        time.sleep(0.5)
        self.assertTrue(program.running)

    def find_window(self, name: str):
        import subprocess
        out = subprocess.run(["xdotool", "search", "--name", name], env=self.desktop.env(),
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def test_questions_and_the_file_chooser_are_answered_and_recorded(self):
        program, ctl = self.launch(onboarded=True)
        ctl.answer_questions(True)
        self.assertTrue(ctl.eval("settings", 'return confirm("删除自定义技能「x」？");'))
        ctl.answer_questions(False)
        self.assertFalse(ctl.eval("settings", 'return confirm("确认清空所有长期记忆？");'))
        ctl.eval("settings", 'alert("导入失败：x"); return true;')
        self.assertEqual(ctl.questions(), [
            {"window": "settings", "kind": "confirm", "text": "删除自定义技能「x」？"},
            {"window": "settings", "kind": "confirm", "text": "确认清空所有长期记忆？"},
            {"window": "settings", "kind": "alert", "text": "导入失败：x"},
        ])
        self.assertEqual(ctl.questions(), [])
        ctl.answer_questions(None)

        chosen = program.folder / "skills.json"
        chosen.write_text('{"name": "x"}')
        ctl.answer_file_chooser([str(chosen)])
        picked = ctl.eval("settings", """
            const input = document.createElement("input");
            input.type = "file";
            document.body.appendChild(input);
            const changed = new Promise((resolve) => input.addEventListener("change", () => resolve(true)));
            input.click();
            await Promise.race([changed, new Promise((r) => setTimeout(r, 3000))]);
            const file = input.files[0];
            input.remove();
            return file ? [file.name, await file.text()] : null;
        """)
        self.assertEqual(picked, ["skills.json", '{"name": "x"}'])
