"""Closing windows through the window manager: the secondary windows hide and keep their
page; the onboarding window ends the program unless onboarding was finished."""

import subprocess
import time

from case import ProgramCase
from control import wait_until
from test_bridge import PNG

TYPED = "hello 42"

PREPARE_INPUT = """
  let input = document.getElementById("e2e-input");
  if (!input) {
    input = document.createElement("input");
    input.id = "e2e-input";
    input.style.cssText = "position:fixed;left:10px;top:10px;width:200px;height:30px;z-index:99999";
    document.body.appendChild(input);
  }
  input.value = "";
  input.focus();
  window.__e2eAlive = "same page";
  return document.activeElement === input;
"""
READ_INPUT = """
  const input = document.getElementById("e2e-input");
  return { value: input ? input.value : null, alive: window.__e2eAlive ?? null };
"""


BUBBLE_CARET = "return document.activeElement?.placeholder === '和我说一句…';"


class TestCloseToHide(ProgramCase):
    def type_into(self, xid, text):
        # Real key presses through XTEST into the active window, as a user types.
        for argv in (["xdotool", "windowactivate", "--sync", str(xid)],
                     ["xdotool", "type", "--delay", "20", text]):
            subprocess.run(argv, env=self.desktop.env(), check=True, timeout=15, capture_output=True)

    def test_closing_a_secondary_window_hides_it_and_keeps_its_page(self):
        # label, the command that shows it, its arguments
        cases = [
            ("settings", "open_settings", {}),
            ("dialog", "open_dialog_window", {}),
            ("image-preview", "open_image_preview", {"dataUrl": PNG, "name": "a.png"}),
            ("speech", "show_speech_window", {"text": "你好"}),
        ]
        program, ctl = self.launch(onboarded=True)
        for label, command, args in cases:
            with self.subTest(window=label):
                self.show_or_skip(ctl, label, command, args)
                if label == "speech":
                    # The bubble puts the caret into its own input shortly after each line; the
                    # test's input takes the focus only after that.
                    wait_until(lambda: ctl.eval(label, BUBBLE_CARET), 5, message="the bubble's caret")
                w = ctl.window(label)
                self.assertTrue(ctl.eval(label, PREPARE_INPUT), "the input has the focus")
                self.type_into(w["xid"], TYPED)
                wait_until(lambda: ctl.eval(label, READ_INPUT)["value"] == TYPED, 5,
                           message="the typed text reached the page")
                self.wm_close(w["xid"])
                hidden = self.wait_visible(ctl, label, visible=False)
                self.assertTrue(hidden["exists"])
                self.assertTrue(program.running)
                self.show_or_skip(ctl, label, command, args)
                self.assertEqual(ctl.eval(label, READ_INPUT), {"value": TYPED, "alive": "same page"})


class TestExitRules(ProgramCase):
    def test_closing_onboarding_at_first_start_ends_the_program_with_0(self):
        program, ctl = self.launch()
        onboarding = ctl.window("onboarding")
        closed_at = time.monotonic()
        self.wm_close(onboarding["xid"])
        status = program.wait_exit(2.0)
        self.assertEqual(status, 0, program.stderr_text())
        self.assertLess(time.monotonic() - closed_at, 2.0)
        self.assertFalse(program.marker.exists())

    def test_finish_onboarding_keeps_running_with_the_pet_shown_and_active(self):
        program, ctl = self.launch()
        outcome = self.invoke(ctl, "onboarding", "finish_onboarding", {})
        self.assertEqual(outcome, {"settled": "resolved", "value": None})
        pet = self.wait_visible(ctl, "pet")
        wait_until(lambda: not ctl.window("onboarding")["exists"], 5, message="onboarding closed")
        time.sleep(0.5)  # the window rules act on the destroyed window after the command
        self.assertTrue(program.running, program.stderr_text())
        pet = ctl.window("pet")
        self.assertTrue(pet["visible"])
        self.wait_focused(ctl, "pet")
        wait_until(lambda: self.active_xid() == pet["xid"], 5, message="the pet is the active window")
        self.assertEqual(program.marker.read_bytes(), b"1")
        self.assertEqual(self.visible_labels(ctl), ["pet"])
        # A second call finds no onboarding window and still shows the pet.
        self.assertEqual(self.invoke(ctl, "pet", "finish_onboarding", {}),
                         {"settled": "resolved", "value": None})
        self.assertTrue(program.running)

    def test_finish_onboarding_below_an_unwritable_data_folder_still_shows_the_pet(self):
        # The data home is a regular file: nothing can be created below it, even as root.
        program = self.new_program()
        program.data_home.rmdir()
        program.data_home.write_text("not a folder")
        program.start()
        ctl = program.connect()
        self.addCleanup(ctl.close)
        program.wait_pages(ctl, ["onboarding", "pet"])
        self.assertEqual(self.visible_labels(ctl), ["onboarding"])
        self.assertEqual(self.invoke(ctl, "onboarding", "finish_onboarding", {}),
                         {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "pet")
        time.sleep(0.5)
        self.assertTrue(program.running, program.stderr_text())
