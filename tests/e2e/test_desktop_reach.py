"""The dialog placed beside the pet and the hand-over from the speech bubble, the image
preview, the screenshot of the primary monitor as the dialog receives it, and the pointer
moved, read and clicked on the real X server."""

from __future__ import annotations

import base64
import ctypes
import os
import select
import struct
import subprocess
import sys
import time
from pathlib import Path

from case import ProgramCase
from control import js, wait_until
from test_bridge import PNG

FIXTURE = Path(__file__).resolve().parent / "x11_fixture.py"

LISTEN = """
  window.__e2eHeard = window.__e2eHeard || [];
  for (const name of NAMES) {
    await window.__PEBBLO_SHELL__.listen(name, (e) => window.__e2eHeard.push(e));
  }
  return true;
"""
HEARD = "return window.__e2eHeard || [];"
FORGET = "window.__e2eHeard = []; return true;"


class _PngImage(ctypes.Structure):
    _fields_ = [("opaque", ctypes.c_void_p), ("version", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("format", ctypes.c_uint32), ("flags", ctypes.c_uint32),
                ("colormap_entries", ctypes.c_uint32), ("warning_or_error", ctypes.c_uint32),
                ("message", ctypes.c_char * 64)]


def png_chunks(data: bytes) -> tuple[list[str], dict]:
    """The chunk types in file order and the IHDR fields."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    chunks, header, at = [], {}, 8
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IHDR":
            w, h, depth, colour, compression, filt, interlace = struct.unpack(">IIBBBBB", data[at + 8:at + 21])
            header = {"width": w, "height": h, "depth": depth, "colour": colour, "interlace": interlace}
        chunks.append(kind.decode("ascii"))
        at += 12 + length
    return chunks, header


def png_rgba(data: bytes) -> tuple[int, int, bytes]:
    """Decodes through libpng's own reader, a different road from the program's writer."""
    lib = ctypes.CDLL("libpng16.so.16")
    image = _PngImage(version=1)
    if not lib.png_image_begin_read_from_memory(ctypes.byref(image), data, ctypes.c_size_t(len(data))):
        raise AssertionError(f"libpng cannot read the PNG: {image.message.decode()}")
    image.format = 3  # RGBA
    out = ctypes.create_string_buffer(image.width * image.height * 4)
    if not lib.png_image_finish_read(ctypes.byref(image), None, out, 0, None):
        raise AssertionError(f"libpng cannot decode the PNG: {image.message.decode()}")
    return image.width, image.height, out.raw


class DesktopReachCase(ProgramCase):
    # ---- helpers ------------------------------------------------------------------------

    def fixture(self, *args: object) -> subprocess.Popen:
        """Starts one x11_fixture.py thing and waits until it is on the screen."""
        proc = subprocess.Popen([sys.executable, str(FIXTURE), *map(str, args)], env=self.desktop.env(),
                                stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, bufsize=0)
        proc.unread = b""

        def stop():
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)
        self.addCleanup(stop)
        self.assertEqual(self.fixture_lines(proc, 1, 10), ["ready"], f"x11_fixture {args} did not start")
        return proc

    @staticmethod
    def fixture_lines(proc: subprocess.Popen, count: int, timeout: float) -> list[str]:
        """Up to `count` lines the fixture printed within `timeout` seconds."""
        lines: list[str] = []
        deadline = time.monotonic() + timeout
        while len(lines) < count:
            if b"\n" in proc.unread:
                line, proc.unread = proc.unread.split(b"\n", 1)
                lines.append(line.decode().strip())
                continue
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([proc.stdout], [], [], left)[0]:
                break
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            proc.unread += chunk
        return lines

    def listen(self, ctl, label: str, *names: str) -> None:
        self.assertTrue(ctl.eval(label, LISTEN.replace("NAMES", js(list(names)))))

    def heard(self, ctl, label: str) -> list:
        return ctl.eval(label, HEARD)

    def move_window(self, ctl, label: str, x: int, y: int, primary_at: tuple[int, int] = (0, 0)) -> None:
        """Moves the window to (x, y) of the X screen; the program counts from the primary
        monitor's corner, at `primary_at` of the screen."""
        xid = ctl.window(label)["xid"]
        subprocess.run(["xdotool", "windowmove", str(xid), str(x), str(y)], env=self.desktop.env(),
                       check=True, timeout=5, capture_output=True)
        seen = (x - primary_at[0], y - primary_at[1])
        wait_until(lambda: (ctl.window(label)["x"], ctl.window(label)["y"]) == seen, 5,
                   message=f"{label} moved to {x},{y} of the screen, {seen} of the primary")

    def pointer(self) -> tuple[int, int]:
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.desktop.env(),
                             check=True, timeout=5, capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def call(self, ctl, name: str, args: dict | None = None, window: str = "pet"):
        outcome = self.invoke(ctl, window, name, {} if args is None else args)
        self.assertEqual(outcome.get("settled"), "resolved", f"{name} {args}: {outcome}")
        return outcome["value"]

    def wait_active(self, ctl, label: str) -> None:
        xid = ctl.window(label)["xid"]
        wait_until(lambda: self.active_xid() == xid, 5, message=f"{label} active")


class TestDialogWindow(DesktopReachCase):
    def test_open_dialog_places_it_beside_the_pet(self):
        program, ctl = self.launch(onboarded=True)
        self.listen(ctl, "dialog", "open-tab")
        for pet_x, dialog_x in [(100, 0), (375, 0), (376, 1), (1000, 625)]:
            with self.subTest(pet_x=pet_x):
                self.move_window(ctl, "pet", pet_x, 300)
                self.assertIsNone(self.call(ctl, "open_dialog_window"))
                self.wait_visible(ctl, "dialog")
                wait_until(lambda: (ctl.window("dialog")["x"], ctl.window("dialog")["y"]) == (dialog_x, 300), 5,
                           message=f"dialog at {dialog_x},300; it is at "
                                   f"{ctl.window('dialog')['x']},{ctl.window('dialog')['y']}")
                self.wait_active(ctl, "dialog")
                self.assertIsNone(self.call(ctl, "close_dialog_window"))
                self.wait_visible(ctl, "dialog", visible=False)
        wait_until(lambda: len(self.heard(ctl, "dialog")) == 4, 5, message="four open-tab events")
        self.assertEqual(self.heard(ctl, "dialog"), [{"event": "open-tab", "payload": "chat"}] * 4)

    def test_without_the_pet_the_dialog_opens_where_it_was(self):
        program, ctl = self.launch(onboarded=True)
        self.call(ctl, "open_dialog_window")
        self.wait_visible(ctl, "dialog")
        self.move_window(ctl, "dialog", 420, 260)
        self.call(ctl, "close_dialog_window")
        self.wait_visible(ctl, "dialog", visible=False)
        self.wm_close(ctl.window("pet")["xid"])
        wait_until(lambda: not ctl.window("pet").get("exists"), 5, message="the pet window destroyed")

        self.listen(ctl, "dialog", "open-tab")
        self.assertIsNone(self.invoke(ctl, "dialog", "open_dialog_window", {})["value"])
        self.wait_visible(ctl, "dialog")
        self.wait_active(ctl, "dialog")
        self.assertEqual((ctl.window("dialog")["x"], ctl.window("dialog")["y"]), (420, 260))
        wait_until(lambda: self.heard(ctl, "dialog"), 5, message="open-tab")
        self.assertEqual(self.heard(ctl, "dialog"), [{"event": "open-tab", "payload": "chat"}])

    def test_toggle_hides_and_places_without_an_event(self):
        program, ctl = self.launch(onboarded=True)
        self.move_window(ctl, "pet", 900, 200)
        self.listen(ctl, "dialog", "open-tab")
        self.assertIsNone(self.call(ctl, "toggle_dialog_window"))
        self.wait_visible(ctl, "dialog")
        self.wait_active(ctl, "dialog")
        self.assertEqual((ctl.window("dialog")["x"], ctl.window("dialog")["y"]), (525, 200))
        self.assertIsNone(self.call(ctl, "toggle_dialog_window"))
        self.wait_visible(ctl, "dialog", visible=False)
        time.sleep(0.3)
        self.assertEqual(self.heard(ctl, "dialog"), [], "toggling sends no open-tab")

    def test_handoff_from_the_speech_bubble(self):
        program, ctl = self.launch(onboarded=True)
        self.move_window(ctl, "pet", 800, 240)
        speech_shown = self.invoke(ctl, "pet", "show_speech_window", {"text": "在呢"}).get("settled") == "resolved"
        if speech_shown:
            self.wait_visible(ctl, "speech")

        # A call without its text changes nothing.
        outcome = self.invoke(ctl, "speech", "handoff_speech_to_dialog", {})
        self.assertRejected(outcome, "invalid args `text` for command `handoff_speech_to_dialog`: command "
                                     "handoff_speech_to_dialog missing required key text")
        if speech_shown:
            self.assertTrue(ctl.window("speech")["visible"], "the bubble stays after a refused hand-over")
        self.assertFalse(ctl.window("dialog")["visible"])

        self.listen(ctl, "dialog", "open-tab", "dialog-draft")
        self.assertIsNone(self.invoke(ctl, "speech", "handoff_speech_to_dialog", {"text": "帮我点一下"})["value"])
        self.wait_visible(ctl, "dialog")
        self.wait_active(ctl, "dialog")
        self.assertEqual((ctl.window("dialog")["x"], ctl.window("dialog")["y"]), (425, 240))
        self.wait_visible(ctl, "speech", visible=False)
        wait_until(lambda: len(self.heard(ctl, "dialog")) == 2, 5, message="open-tab and dialog-draft")
        self.assertEqual(self.heard(ctl, "dialog"), [
            {"event": "open-tab", "payload": "chat"},
            {"event": "dialog-draft", "payload": {"text": "帮我点一下", "source": "speech"}},
        ])
        # The page gets the payload's own key order.
        self.assertEqual(ctl.eval("dialog", "return JSON.stringify(window.__e2eHeard[1].payload);"),
                         '{"text":"帮我点一下","source":"speech"}')

    def test_image_preview_is_shown_unminimised_and_focused_with_no_name(self):
        program, ctl = self.launch(onboarded=True)
        self.listen(ctl, "image-preview", "image-preview-open")
        self.assertIsNone(self.call(ctl, "open_image_preview", {"dataUrl": PNG, "name": "第一张.png"}))
        self.wait_visible(ctl, "image-preview")
        xid = ctl.window("image-preview")["xid"]
        subprocess.run(["xdotool", "windowminimize", "--sync", str(xid)], env=self.desktop.env(),
                       check=True, timeout=10, capture_output=True)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.net_wm_state(xid), 5, message="minimised")

        self.assertIsNone(self.call(ctl, "open_image_preview", {"dataUrl": PNG}))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.net_wm_state(xid), 5, message="un-minimised")
        self.wait_active(ctl, "image-preview")
        wait_until(lambda: len(self.heard(ctl, "image-preview")) == 2, 5, message="two image-preview-open")
        self.assertEqual([e["payload"] for e in self.heard(ctl, "image-preview")],
                         [{"dataUrl": PNG, "name": "第一张.png"}, {"dataUrl": PNG, "name": None}])

        self.assertIsNone(self.call(ctl, "close_image_preview", window="image-preview"))
        self.wait_visible(ctl, "image-preview", visible=False)


RED = (255, 0, 0)


class TestScreenshot(DesktopReachCase):
    def capture(self, ctl) -> dict:
        """trigger_screenshot from the pet; the payload as the dialog's listener got it."""
        ctl.eval("dialog", FORGET)
        self.assertIsNone(self.call(ctl, "trigger_screenshot"))
        got = wait_until(lambda: self.heard(ctl, "dialog"), 10, message="screenshot-trigger")
        self.assertEqual(len(got), 1)
        self.assertEqual(got[0]["event"], "screenshot-trigger")
        return got[0]["payload"]

    def check_picture(self, payload: dict, size: tuple[int, int], red_at: tuple[int, int, int, int]):
        self.assertEqual(list(payload), ["dataUrl", "ok"])
        self.assertIs(payload["ok"], True)
        prefix = "data:image/png;base64,"
        self.assertTrue(payload["dataUrl"].startswith(prefix))
        text = payload["dataUrl"][len(prefix):]
        self.assertNotIn("\n", text)
        data = base64.b64decode(text, validate=True)
        chunks, header = png_chunks(data)
        self.assertEqual(chunks[0], "IHDR")
        self.assertEqual(chunks[-1], "IEND")
        self.assertEqual(set(chunks[1:-1]), {"IDAT"}, "no ancillary chunk")
        self.assertEqual(header, {"width": size[0], "height": size[1], "depth": 8, "colour": 6, "interlace": 0})
        width, height, rgba = png_rgba(data)
        self.assertEqual((width, height), size)
        self.assertEqual(rgba[3::4], b"\xff" * (width * height), "every alpha is 255")
        x, y, w, h = red_at
        for row in (y, y + h // 2, y + h - 1):
            line = rgba[(row * width + x) * 4:(row * width + x + w) * 4]
            self.assertEqual(line, bytes([*RED, 255]) * w, f"row {row} of the red window")
        outside = rgba[((y - 1) * width + x) * 4:((y - 1) * width + x) * 4 + 4]
        self.assertNotEqual(outside[:3], bytes(RED), "the red ends where the window does")

    def test_trigger_screenshot_sends_the_primary_screen_to_the_dialog(self):
        program, ctl = self.launch(onboarded=True)
        self.move_window(ctl, "pet", 1300, 700)
        self.fixture("window", *RED, 200, 150, 120, 80)
        self.listen(ctl, "dialog", "screenshot-trigger")
        screen = self.desktop.screen

        payload = self.capture(ctl)
        self.check_picture(payload, screen, (200, 150, 120, 80))
        self.wait_visible(ctl, "dialog")
        self.wait_active(ctl, "dialog")
        self.assertEqual(self.call(ctl, "desktop_get_screen_size"), {"width": screen[0], "height": screen[1]})

    def test_with_two_monitors_only_the_primary_is_captured_and_measured(self):
        program, ctl = self.launch(onboarded=True)
        width, height = self.desktop.screen
        self.fixture("monitors", f"left:0:0:400:{height}", f"main:400:0:{width - 400}:{height}:primary")
        self.move_window(ctl, "pet", 1300, 700, primary_at=(400, 0))
        self.fixture("window", *RED, 600, 150, 120, 80)
        self.listen(ctl, "dialog", "screenshot-trigger")

        self.check_picture(self.capture(ctl), (width - 400, height), (200, 150, 120, 80))
        self.assertEqual(self.call(ctl, "desktop_get_screen_size"), {"width": width - 400, "height": height})


class TestMouse(DesktopReachCase):
    def test_move_then_read_the_pointer(self):
        program, ctl = self.launch(onboarded=True)
        self.assertIsNone(self.call(ctl, "desktop_move_mouse", {"x": 100, "y": 200}))
        self.assertEqual(self.call(ctl, "desktop_get_cursor_position"), {"x": 100, "y": 200})
        self.assertEqual(self.pointer(), (100, 200))

    def test_a_monitor_left_of_the_primary_gives_negative_x(self):
        program, ctl = self.launch(onboarded=True)
        width, height = self.desktop.screen
        self.fixture("monitors", f"left:0:0:400:{height}", f"main:400:0:{width - 400}:{height}:primary")
        self.assertIsNone(self.call(ctl, "desktop_move_mouse", {"x": -200, "y": 120}))
        self.assertEqual(self.pointer(), (200, 120))
        self.assertEqual(self.call(ctl, "desktop_get_cursor_position"), {"x": -200, "y": 120})

    def test_two_clicks_land_where_the_pointer_is(self):
        program, ctl = self.launch(onboarded=True)
        self.move_window(ctl, "pet", 1300, 700)
        clicks = self.fixture("clicks", 300, 300, 200, 200)
        self.call(ctl, "desktop_move_mouse", {"x": 350, "y": 360})
        self.assertIsNone(self.call(ctl, "desktop_left_click"))
        self.assertIsNone(self.call(ctl, "desktop_left_click"))
        self.assertEqual(self.fixture_lines(clicks, 3, 2), ["press 1 350 360", "press 1 350 360"])
        self.assertEqual(self.pointer(), (350, 360), "clicking does not move the pointer")

    def test_bad_coordinates_are_refused_before_the_pointer_moves(self):
        program, ctl = self.launch(onboarded=True)
        self.call(ctl, "desktop_move_mouse", {"x": 40, "y": 50})
        cases = [
            ({"x": 2147483648, "y": 0},
             "invalid args `x` for command `desktop_move_mouse`: invalid value: integer `2147483648`, expected i32"),
            ({"x": 500},
             "invalid args `y` for command `desktop_move_mouse`: command desktop_move_mouse missing required key y"),
            ({"x": "100", "y": 100},
             "invalid args `x` for command `desktop_move_mouse`: invalid type: string \"100\", expected i32"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertRejected(self.invoke(ctl, "pet", "desktop_move_mouse", args), text)
                self.assertEqual(self.pointer(), (40, 50))

    def test_coordinates_far_off_every_screen_stop_at_its_edge(self):
        # X carries 16-bit coordinates; a bigger value must not wrap round to a random place.
        program, ctl = self.launch(onboarded=True)
        width, height = self.desktop.screen
        self.assertIsNone(self.call(ctl, "desktop_move_mouse", {"x": 2147483647, "y": -2147483648}))
        self.assertEqual(self.pointer(), (width - 1, 0))
