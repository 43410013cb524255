"""The pages' file inputs open the program's own chooser under any locale: titled "选择文件"
with "取消" and "打开", modal over the settings window, offering the types the input accepts
and several files only where the input takes several. Escape gives the page nothing; a pick
reaches it."""

from __future__ import annotations

import json
import subprocess

from control import wait_until
from test_data_page import IMPORT_QUESTION
from test_settings import SettingsCase, press

JSON_FILES = [{"name": "支持的文件", "rules": [[1, "application/json"]]}]
IMAGES = [{"name": "支持的文件", "rules": [[1, "image/png"], [1, "image/jpeg"], [1, "image/gif"], [1, "image/webp"]]}]
PNG_FRAMES = [{"name": "支持的文件", "rules": [[1, "image/png"]]}]


class TestFileChoosers(SettingsCase):
    def open_chooser(self, ctl, steps: list[str]) -> dict:
        for step in steps:
            self.act(ctl, "settings", press(step), step)
        return wait_until(lambda: next(iter(ctl.open_file_choosers()), None), 10, message=f"the chooser of {steps[-1]}")

    def press_escape(self, xid: int) -> None:
        subprocess.run(["xdotool", "windowactivate", "--sync", str(xid), "key", "Escape"], env=self.desktop.env(),
                       check=True, timeout=15, capture_output=True)

    def test_every_input_opens_a_chinese_chooser_with_its_types(self):
        program, ctl = self.launch(onboarded=True, env={"LANG": "C", "LC_ALL": "C", "LANGUAGE": ""})
        self.open_settings(ctl)
        cases = [
            ("导入 on the data page", ["💾数据与更新", "导入"], JSON_FILES, False),
            ("从文件导入 on the Skill page", ["🧩Skill", "从文件导入"], JSON_FILES, False),
            ("选择图片 of the skin", ["🏠基础", "选择图片"], IMAGES, False),
            ("选择序列帧 of the skin", ["🏠基础", "PNG 序列帧", "选择序列帧（多选）"], PNG_FRAMES, True),
        ]
        for what, steps, filters, multiple in cases:
            with self.subTest(what):
                chooser = self.open_chooser(ctl, steps)
                self.assertEqual({k: chooser[k] for k in ("title", "buttons", "filters", "multiple", "transientFor", "modal")},
                                 {"title": "选择文件", "buttons": ["取消", "打开"], "filters": filters,
                                  "multiple": multiple, "transientFor": "settings", "modal": True})
                self.assertEqual(self.wm_name(chooser["xid"]), "选择文件")
                self.assertIn("_NET_WM_STATE_MODAL", self.net_wm_state(chooser["xid"]))
                self.press_escape(chooser["xid"])
                wait_until(lambda: ctl.open_file_choosers() == [], 10, message="the chooser closed")

        # Escape gave the data page nothing; a pick goes on to the import's question.
        ctl.answer_questions(False)
        chosen = program.folder / "backup.json"
        chosen.write_text(json.dumps({"todos": []}))
        chooser = self.open_chooser(ctl, ["💾数据与更新", "导入"])
        self.press_escape(chooser["xid"])
        wait_until(lambda: ctl.open_file_choosers() == [], 10, message="the chooser closed")
        self.open_chooser(ctl, ["导入"])
        ctl.answer_file_chooser([str(chosen)])
        wait_until(lambda: ctl.open_file_choosers() == [], 10, message="the chooser answered")
        asked = wait_until(lambda: ctl.questions(), 10, message="the import's question")
        self.assertEqual(asked, [{"window": "settings", "kind": "confirm", "text": IMPORT_QUESTION}])
        ctl.answer_questions(None)
