"""The pages' confirm and alert as the desktop's own question boxes: titled "Pebblo", with
"取消" and "确定", modal and transient for the window that asked; Escape is "取消", and the
test control's answer_questions answers a box that is open. A box holds only its own window:
the pet takes clicks and the pages' timers run while another window asks."""

from __future__ import annotations

import subprocess
import time

from case import ProgramCase
from control import js, wait_until
from test_reminders import PATCH_STORE, NotifyCalls
from test_settings import SettingsCase, press

LONG = "导入会覆盖当前对话、待办和设置，确认继续？" + "https://example.com/" + "a" * 120 + " 结尾"

# A button that asks, clicked for real: while a box is open the pages' script waits, so the
# question is not asked from inside an evaluation.
ASKING_BUTTON = """
  document.getElementById("e2e-ask")?.remove();
  const button = document.createElement("button");
  button.id = "e2e-ask";
  button.style.cssText = "position:fixed;left:0;top:0;width:80px;height:40px;z-index:2147483647";
  button.onclick = () => { window.__e2eAnswer = window[KIND](TEXT); };
  document.body.append(button);
  window.__e2eAnswer = "pending";
  return true;
"""


class TestQuestionBoxes(ProgramCase):
    def ask(self, ctl, label: str, kind: str, text: str) -> dict:
        self.assertTrue(ctl.eval(label, ASKING_BUTTON.replace("KIND", js(kind)).replace("TEXT", js(text))))
        xid = str(ctl.window(label)["xid"])
        # One client, so the click comes after the move.
        subprocess.run(["xdotool", "mousemove", "--window", xid, "40", "20", "click", "1"], env=self.desktop.env(),
                       check=True, timeout=15, capture_output=True)
        return wait_until(lambda: next(iter(ctl.open_questions()), None), 10, message=f"the {kind} box open")

    def answer(self, ctl, label: str):
        wait_until(lambda: ctl.open_questions() == [], 10, message="the box closed")
        return ctl.eval(label, "return window.__e2eAnswer;")

    def transient_for(self, xid: int) -> int:
        out = self.desktop.xprop("-id", str(xid), "WM_TRANSIENT_FOR")
        return int(out.rsplit("#", 1)[1].strip(), 16) if "#" in out else 0

    def test_a_confirm_is_a_pebblo_box_over_its_window_and_escape_cancels(self):
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window", {})["settled"], "resolved")
        self.wait_visible(ctl, "dialog")

        box = self.ask(ctl, "dialog", "confirm", LONG)
        self.assertEqual({k: box[k] for k in ("kind", "text", "title", "buttons", "transientFor", "modal")},
                         {"kind": "confirm", "text": LONG, "title": "Pebblo", "buttons": ["取消", "确定"],
                          "transientFor": "dialog", "modal": True})
        self.assertEqual(self.transient_for(box["xid"]), ctl.window("dialog")["xid"])
        self.assertIn("_NET_WM_STATE_MODAL", self.net_wm_state(box["xid"]))
        self.assertEqual(self.wm_name(box["xid"]), "Pebblo")
        subprocess.run(["xdotool", "windowactivate", "--sync", str(box["xid"]), "key", "Escape"],
                       env=self.desktop.env(), check=True, timeout=15, capture_output=True)
        self.assertIs(self.answer(ctl, "dialog"), False)

        # The test control answers an open box as its "确定" does.
        self.ask(ctl, "dialog", "confirm", "删除当前会话？")
        ctl.answer_questions(True)
        self.assertIs(self.answer(ctl, "dialog"), True)
        ctl.answer_questions(None)
        self.assertEqual(ctl.questions(), [])

    def test_an_alert_has_only_ok_and_closing_its_frame_answers_it(self):
        program, ctl = self.launch(onboarded=True)
        self.show_or_skip(ctl, "settings", "open_settings", {})
        box = self.ask(ctl, "settings", "alert", "导入失败：备份文件超过 64MB")
        self.assertEqual((box["title"], box["buttons"], box["transientFor"]), ("Pebblo", ["确定"], "settings"))
        self.wm_close(box["xid"])
        self.assertIsNone(self.answer(ctl, "settings"))


PET_EXP = "return window.__pebbloKeySync.store.getState().petStats.exp;"
RESET_PET_QUESTION = "确认重置养成数据？\n对话、待办和设置会保留。"


class TestAQuestionHoldsOnlyItsWindow(SettingsCase):
    def click_pet(self, ctl) -> None:
        pet = ctl.window("pet")
        x, y = pet["x"] + pet["width"] // 2, pet["y"] + pet["height"] // 2 - 10
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.desktop.env(),
                       check=True, timeout=15, capture_output=True)

    def test_while_settings_asks_the_pet_takes_clicks_and_a_reminder_comes_on_time(self):
        program, ctl = self.launch(onboarded=True)
        self.open_settings(ctl)
        self.act(ctl, "settings", press("💾数据与更新"), "the data page")
        calls = NotifyCalls(self.desktop.env())
        self.addCleanup(calls.stop)
        [due] = ctl.eval("settings", PATCH_STORE.replace("TODOS", js([["问题开着时的提醒", 6000]])))
        exp = ctl.eval("pet", PET_EXP)

        self.act(ctl, "settings", press("重置"), "the reset button")
        box = wait_until(lambda: next(iter(ctl.open_questions()), None), 10, message="the question box")
        self.assertEqual({k: box[k] for k in ("kind", "text", "buttons", "transientFor", "modal")},
                         {"kind": "confirm", "text": RESET_PET_QUESTION, "buttons": ["取消", "确定"],
                          "transientFor": "settings", "modal": True})

        self.click_pet(ctl)
        wait_until(lambda: ctl.eval("pet", PET_EXP) > exp, 10, message="the pet took the click")
        [call] = wait_until(lambda: calls.calls(), due / 1000 - time.time() + 15, message="the reminder")
        self.assertEqual(call.body, "问题开着时的提醒")
        self.assertNotEqual(ctl.open_questions(), [], "the question is still open")
        self.assertLessEqual(call.at, due / 1000 + 1.0, "within 1 s of its time")

        # Answered as before: "取消" changes nothing, "确定" resets the pet.
        ctl.answer_questions(False)
        wait_until(lambda: ctl.open_questions() == [], 10, message="the box closed")
        self.assertGreater(ctl.eval("pet", PET_EXP), exp)
        ctl.answer_questions(True)
        self.act(ctl, "settings", press("重置"), "the reset button")
        wait_until(lambda: ctl.eval("pet", PET_EXP) == 0, 10, message="the pet reset")
        ctl.answer_questions(None)
        self.assertEqual(ctl.questions(), [{"window": "settings", "kind": "confirm", "text": RESET_PET_QUESTION}])
