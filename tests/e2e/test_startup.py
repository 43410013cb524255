"""Start-up: which windows the user sees first, their properties, the failing configuration,
single instance and the signals that end the program."""

import signal
import time
from pathlib import Path

from case import LABELS, ProgramCase
from control import wait_until

TITLES = {"pet": "Pebblo", "onboarding": "欢迎使用Pebblo", "dialog": "对话", "speech": "Pebblo提示",
          "settings": "设置", "image-preview": "图片预览"}
ABOVE, SKIP_TASKBAR = "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"


class TestFirstWindow(ProgramCase):
    def assertSixWindows(self, windows):
        self.assertEqual([w["label"] for w in windows], LABELS, "six windows in creation order")
        for w in windows:
            self.assertTrue(w["exists"], w["label"])
            self.assertEqual(w["title"], TITLES[w["label"]], "the native title is the window's own")

    def test_first_start_shows_only_the_onboarding_window(self):
        # "--hidden" comes from launch at login and an unknown argument from anywhere; neither
        # changes what a start shows.
        for args in ([], ["--hidden"], ["--no-such-option", "x"]):
            with self.subTest(args=args), self.running(args=args) as (program, ctl):
                windows = ctl.windows()
                self.assertSixWindows(windows)
                self.assertEqual(self.visible_labels(ctl), ["onboarding"])
                onboarding = ctl.window("onboarding")
                self.wait_focused(ctl, "onboarding")
                self.assertFalse(onboarding["alwaysOnTop"])
                self.assertFalse(onboarding["skipTaskbar"])
                self.assertEqual(self.wm_name(onboarding["xid"]), "欢迎使用Pebblo")
                state = self.net_wm_state(onboarding["xid"])
                self.assertNotIn(ABOVE, state)
                self.assertNotIn(SKIP_TASKBAR, state)
                # Centred on the 1600 x 1000 screen (the frame may shift it a little).
                cx, cy = onboarding["x"] + onboarding["width"] / 2, onboarding["y"] + onboarding["height"] / 2
                self.assertLess(abs(cx - 800), 40, onboarding)
                self.assertLess(abs(cy - 500), 40, onboarding)

    def test_later_start_shows_only_the_pet_active_above_and_out_of_the_taskbar(self):
        program, ctl = self.launch(onboarded=True)
        self.assertSixWindows(ctl.windows())
        self.assertEqual(self.visible_labels(ctl), ["pet"])
        pet = ctl.window("pet")
        self.assertEqual((pet["width"], pet["height"]), (180, 220))
        self.wait_focused(ctl, "pet")
        self.assertTrue(pet["alwaysOnTop"])
        self.assertTrue(pet["skipTaskbar"])
        self.assertNotEqual(pet["xid"], 0)
        wait_until(lambda: self.active_xid() == pet["xid"], 5, message="the pet is the active window")
        state = wait_until(lambda: (s := self.net_wm_state(pet["xid"])) >= {ABOVE, SKIP_TASKBAR} and s,
                           5, message="the window manager keeps the pet above and out of the taskbar")
        self.assertIn(ABOVE, state)

    def test_shown_windows_keep_their_stacking_and_taskbar_rules(self):
        # label, the command that shows it, its arguments, above others, in the taskbar
        cases = [
            ("settings", "open_settings", {}, False, True),
            ("dialog", "open_dialog_window", {}, True, True),
        ]
        program, ctl = self.launch(onboarded=True)
        for label, command, args, above, in_taskbar in cases:
            with self.subTest(window=label):
                self.show_or_skip(ctl, label, command, args)
                w = ctl.window(label)
                self.assertEqual((w["alwaysOnTop"], w["skipTaskbar"]), (above, not in_taskbar))
                state = self.net_wm_state(w["xid"])
                self.assertEqual(ABOVE in state, above, state)
                self.assertEqual(SKIP_TASKBAR in state, not in_taskbar, state)

    def test_native_title_does_not_follow_the_document_title(self):
        program, ctl = self.launch()
        ctl.eval("onboarding", 'document.title = "别的标题"; return null;')
        time.sleep(0.3)
        onboarding = ctl.window("onboarding")
        self.assertEqual(onboarding["title"], "欢迎使用Pebblo")
        self.assertEqual(self.wm_name(onboarding["xid"]), "欢迎使用Pebblo")

    def test_pages_load_without_console_errors(self):
        program, ctl = self.launch(onboarded=True)
        time.sleep(0.5)
        errors = [m for m in ctl.console() if m.get("level") == "error"]
        self.assertEqual(errors, [])


class TestFailingStart(ProgramCase):
    def test_a_configuration_that_cannot_be_built_ends_with_101_and_one_line(self):
        program = self.new_program()
        program.start(extra_env={"PEBBLO_TEST_FAIL_CONTEXT": "1"})
        self.assertEqual(program.wait_exit(15), 101)
        self.assertEqual(len(program.stderr_lines()), 1, program.stderr_text())
        self.assertEqual(len(program.stderr_text().splitlines()), 1, program.stderr_text())


    def test_without_a_display_the_start_fails_with_one_line(self):
        program = self.new_program()
        program.start(extra_env={"DISPLAY": unused_display()})
        self.assertEqual(program.wait_exit(15), -signal.SIGABRT, program.stderr_text())
        lines = program.stderr_text().splitlines()
        self.assertEqual(len(lines), 1, program.stderr_text())
        self.assertRegex(lines[0], r"^Pebblo 启动失败：\S")


def unused_display() -> str:
    number = next(n for n in range(900, 1000) if not Path(f"/tmp/.X11-unix/X{n}").exists())
    return f":{number}"


class TestSingleInstance(ProgramCase):
    def test_second_launch_exits_and_the_first_shows_its_window_again(self):
        # marker present, the window the first instance shows again, the second's arguments
        cases = [
            (False, "onboarding", []),
            (False, "onboarding", ["--hidden"]),
            (True, "pet", []),
            (True, "pet", ["--unknown"]),
        ]
        for onboarded, label, args in cases:
            with self.subTest(onboarded=onboarded, args=args), \
                    self.running(onboarded=onboarded) as (program, ctl):
                hidden = self.invoke(ctl, label, "window.hide", {})
                self.assertEqual(hidden["settled"], "resolved", hidden)
                self.wait_visible(ctl, label, visible=False)
                status, stderr = program.second_launch(args)
                self.assertEqual(status, 0, stderr)
                self.wait_visible(ctl, label)
                self.assertTrue(program.running, "the first instance keeps running")
                labels = [w["label"] for w in ctl.windows() if w.get("exists")]
                self.assertEqual(labels, LABELS, "no second set of windows")

    def test_a_second_launch_without_a_display_still_hands_over(self):
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "window.hide", {})["settled"], "resolved")
        self.wait_visible(ctl, "pet", visible=False)
        status, stderr = program.second_launch(extra_env={"DISPLAY": unused_display()})
        self.assertEqual((status, stderr), (0, ""))
        self.wait_visible(ctl, "pet")
        self.assertTrue(program.running)


class TestSignals(ProgramCase):
    def test_sigterm_and_sigint_end_the_program_gracefully(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name), self.running(onboarded=True) as (program, ctl):
                program.signal(sig)
                self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
