"""One origin for every position: on a screen whose primary monitor is not its top-left one,
the pointer, the windows and the pages all count from the primary monitor's top-left corner,
and a monitor left of it has negative coordinates."""

from __future__ import annotations

from test_keys_and_pet import PetScreenCase

PRIMARY_X = 1920  # where the primary monitor starts on the X screen


class TestPrimaryRightOfAnotherMonitor(PetScreenCase):
    SCREEN = (3840, 1080)
    MONITORS = [["L", "1920/508x1080/286+0+0", "screen"], ["*R", "1920/508x1080/286+1920+0", "none"]]

    def x_position(self, command: str, *argv: str) -> tuple[int, int]:
        """Where the X server puts the pointer or a window, counted from its screen's corner."""
        fields = dict(line.split("=", 1) for line in self.screen.run("xdotool", command, "--shell", *argv).split())
        return int(fields["X"]), int(fields["Y"])

    def test_pointer_windows_and_pages_agree_on_primary_relative_numbers(self):
        program, ctl = self.launch_pet()
        self.assertEqual(self.invoke(ctl, "pet", "desktop_get_screen_size"),
                         {"settled": "resolved", "value": {"width": 1920, "height": 1080}})
        for x, y in [(0, 0), (-200, 500), (100, 300)]:
            with self.subTest(pointer=(x, y)):
                self.call(ctl, "desktop_move_mouse", {"x": x, "y": y})
                self.assertEqual(self.x_position("getmouselocation"), (PRIMARY_X + x, y))
                self.assertEqual(self.invoke(ctl, "pet", "desktop_get_cursor_position"),
                                 {"settled": "resolved", "value": {"x": x, "y": y}})

        # The pet placed at primary (100, 300), as the X server counts it from its own corner.
        self.screen.run("xdotool", "windowmove", "--sync", str(ctl.window("pet")["xid"]), str(PRIMARY_X + 100), "300")
        self.wait_geometry(ctl, "pet", (100, 300, None, None))
        self.assertEqual(self.invoke(ctl, "pet", "window.outer_position"),
                         {"settled": "resolved", "value": {"x": 100, "y": 300}})

        # The dialog beside it: 375 px to its left is past the primary's edge, so at 0, on the
        # primary, not on the monitor left of it.
        self.call(ctl, "open_dialog_window")
        self.wait_visible(ctl, "dialog")
        self.wait_geometry(ctl, "dialog", (0, 300, None, None))
        dialog_x, _ = self.x_position("getwindowgeometry", str(ctl.window("dialog")["xid"]))
        self.assertGreaterEqual(dialog_x, PRIMARY_X, "the dialog went to the other monitor")

        # The bubble beside the pet, and a reset centres the pet on the primary.
        self.call(ctl, "show_speech_window", {"text": "你好"})
        self.wait_geometry(ctl, "speech", (100 + 180 - 8, 320, 260, 150))
        self.call(ctl, "reset_pet_window")
        self.wait_geometry(ctl, "pet", (870, 430, 180, 220))
        self.assertEqual(self.x_position("getwindowgeometry", str(ctl.window("pet")["xid"])), (PRIMARY_X + 870, 430))
        self.assertEqual(self.invoke(ctl, "pet", "window.current_monitor"),
                         {"settled": "resolved",
                          "value": {"position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080},
                                    "scaleFactor": 1.0}})

        # On the monitor left of the primary the pet has negative coordinates.
        self.screen.run("xdotool", "windowmove", "--sync", str(ctl.window("pet")["xid"]), "500", "200")
        self.wait_geometry(ctl, "pet", (500 - PRIMARY_X, 200, None, None))
        self.call(ctl, "reset_pet_window")
        self.wait_geometry(ctl, "pet", (870 - PRIMARY_X, 430, 180, 220))
