"""The tray icon in trayer's panel and its menu, driven with the pointer and the keyboard,
and the five global shortcuts pressed with xdotool: held keys, NumLock and CapsLock, a
combination another client holds, and a keyboard mapping changed under the program."""

from __future__ import annotations

import base64
import ctypes
import re
import signal
import subprocess
import time

from control import wait_until
from test_desktop_reach import FORGET, RED, DesktopReachCase, png_rgba

TOOLTIP = "Pebblo助手 - Nibbo"
CONTROL, NUM_LOCK = 4, 16
SHORTCUT_LINE = re.compile(r"^注册快捷键 ")
TAKEN = "注册快捷键 Ctrl+Space 失败: 该组合键已被其他程序占用"

WATCH_VISIBILITY = """
  window.__e2eVisibility = [];
  document.addEventListener("visibilitychange", () => window.__e2eVisibility.push(document.visibilityState));
  return true;
"""

_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetSelectionOwner.restype = ctypes.c_ulong
_x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def has_tray_host(display: str) -> bool:
    """Whether some client owns the system tray selection of screen 0."""
    dpy = _x11.XOpenDisplay(display.encode())
    if not dpy:
        return False
    try:
        return _x11.XGetSelectionOwner(dpy, _x11.XInternAtom(dpy, b"_NET_SYSTEM_TRAY_S0", 0)) != 0
    finally:
        _x11.XCloseDisplay(dpy)


class TrayCase(DesktopReachCase):
    # ---- the desktop ----------------------------------------------------------------------

    def run_x(self, *argv: str, check: bool = True) -> str:
        out = subprocess.run(list(argv), env=self.desktop.env(), capture_output=True, text=True, timeout=15)
        if check and out.returncode != 0:
            raise AssertionError(f"{argv} failed: {out.stderr.strip()}")
        return out.stdout

    def keys(self, *keys: str) -> None:
        self.run_x("xdotool", "key", "--delay", "60", *keys)

    def start_trayer(self) -> subprocess.Popen:
        proc = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                 "--height", "24", "--SetDockType", "true"],
                                env=self.desktop.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        self.addCleanup(self.stop_trayer, proc)
        wait_until(lambda: has_tray_host(self.desktop.display), 10, message="trayer owns the tray")
        return proc

    def stop_trayer(self, proc: subprocess.Popen) -> None:
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=10)
        wait_until(lambda: not has_tray_host(self.desktop.display), 10, message="the tray host gone")

    def search(self, *args: str) -> list[int]:
        out = self.run_x("xdotool", "search", *args, check=False)
        return [int(line) for line in out.split()]

    def parents(self, xid: int) -> list[int]:
        """The windows above `xid` up to the root; none for a window that has gone."""
        chain = []
        while True:
            out = self.run_x("xwininfo", "-children", "-id", str(xid), check=False)
            m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
            if not m or "(the root window)" in out.split("Parent window id:")[1].split("\n")[0]:
                return chain
            xid = int(m.group(1), 16)
            chain.append(xid)

    def icon(self, timeout: float = 10.0) -> int:
        """The embedded tray icon's window, once it sits in trayer's panel."""
        def embedded():
            trayers = set(self.search("--class", "trayer"))
            for xid in self.search("--class", "pebblo-tray"):
                if trayers & set(self.parents(xid)):
                    return xid
            return None
        return wait_until(embedded, timeout, interval=0.2, message="the icon embedded in trayer")

    def click_icon(self, button: int) -> None:
        xid = self.icon()
        self.run_x("xdotool", "mousemove", "--window", str(xid), "8", "8", "click", str(button))

    def menu_windows(self, program) -> list[int]:
        return [xid for xid in self.search("--onlyvisible", "--pid", str(program.pid))
                if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in self.desktop.xprop("-id", str(xid), "_NET_WM_WINDOW_TYPE")]

    def choose(self, program, downs: int = 0, ups: int = 0) -> None:
        """Opens the menu with a right click and picks an item from the keyboard."""
        self.click_icon(3)
        wait_until(lambda: self.menu_windows(program), 5, message="the tray menu open")
        self.keys(*(["Down"] * downs + ["Up"] * ups), "Return")

    def geometry(self, ctl, label: str) -> tuple[int, int, int, int]:
        w = ctl.window(label)
        return w["x"], w["y"], w["width"], w["height"]

    def shortcut_lines(self, program) -> list[str]:
        return [line for line in program.stderr_lines() if SHORTCUT_LINE.match(line)]


class TestTray(TrayCase):
    def test_the_icon_sits_in_the_panel_and_a_left_click_brings_the_pet_back(self):
        self.start_trayer()
        program, ctl = self.launch(onboarded=True)
        xid = self.icon()
        self.assertEqual(self.run_x("xdotool", "getwindowname", str(xid)).strip(), TOOLTIP)

        self.move_window(ctl, "pet", 300, 200)
        self.assertIsNone(self.invoke(ctl, "pet", "window.hide", {})["value"])
        self.wait_visible(ctl, "pet", visible=False)
        self.click_icon(1)
        self.wait_visible(ctl, "pet")
        self.wait_active(ctl, "pet")
        self.assertEqual(self.geometry(ctl, "pet")[:2], (300, 200), "shown where it was")

        # Visible but not active: the click gives it the focus again.
        self.call(ctl, "open_settings")
        self.wait_active(ctl, "settings")
        self.click_icon(1)
        self.wait_active(ctl, "pet")

    def test_a_right_click_opens_the_menu_without_touching_the_pet(self):
        self.start_trayer()
        program, ctl = self.launch(onboarded=True)
        before = ctl.window("pet")
        self.click_icon(3)
        wait_until(lambda: self.menu_windows(program), 5, message="the tray menu open")
        after = ctl.window("pet")
        self.assertEqual((after["visible"], after["x"], after["y"]), (before["visible"], before["x"], before["y"]))
        self.keys("Escape")
        wait_until(lambda: not self.menu_windows(program), 5, message="the menu closed")
        self.assertTrue(program.running)

    def test_menu_items_chosen_from_the_keyboard(self):
        self.start_trayer()
        for onboarded in (True, False):
            with self.subTest(onboarded=onboarded), self.running(onboarded=onboarded) as (program, ctl):
                self.listen(ctl, "dialog", "open-tab")
                if onboarded:
                    self.invoke(ctl, "pet", "window.hide", {})
                    self.wait_visible(ctl, "pet", visible=False)
                self.choose(program, downs=1)
                self.wait_visible(ctl, "pet")

                self.move_window(ctl, "pet", 900, 300)
                self.choose(program, downs=3)
                self.wait_visible(ctl, "dialog")
                self.wait_active(ctl, "dialog")
                self.assertEqual(self.geometry(ctl, "dialog")[:2], (525, 300))
                wait_until(lambda: self.heard(ctl, "dialog"), 5, message="open-tab")
                self.assertEqual(self.heard(ctl, "dialog"), [{"event": "open-tab", "payload": "chat"}])
                if not onboarded:
                    continue

                self.invoke(ctl, "pet", "window.hide", {})
                self.wait_visible(ctl, "pet", visible=False)
                self.choose(program, downs=2)
                self.wait_visible(ctl, "pet")
                self.wait_active(ctl, "pet")
                wait_until(lambda: self.geometry(ctl, "pet") == (710, 390, 180, 220), 5,
                           message=f"pet reset; it is at {self.geometry(ctl, 'pet')}")

                self.choose(program, downs=4)
                self.wait_visible(ctl, "settings")

    def test_quit_from_the_menu_and_sigterm_end_with_0_and_take_the_icon_away(self):
        self.start_trayer()
        for how in ("menu", "SIGTERM"):
            with self.subTest(how=how), self.running(onboarded=True) as (program, ctl):
                self.icon()
                if how == "menu":
                    self.choose(program, ups=1)
                else:
                    program.signal(signal.SIGTERM)
                self.assertEqual(program.wait_exit(5), 0, program.stderr_text())
                self.assertEqual(self.search("--class", "pebblo-tray"), [])

    def test_a_restarted_tray_host_gets_the_icon_again(self):
        trayer = self.start_trayer()
        program, ctl = self.launch(onboarded=True)
        self.icon()
        self.stop_trayer(trayer)
        self.start_trayer()
        self.icon()
        self.click_icon(1)
        self.wait_active(ctl, "pet")

    def test_after_the_pet_window_is_closed_the_tray_shows_nothing(self):
        self.start_trayer()
        program, ctl = self.launch(onboarded=True)
        self.wm_close(ctl.window("pet")["xid"])
        wait_until(lambda: not ctl.window("pet").get("exists"), 5, message="the pet window destroyed")
        shown = self.visible_labels(ctl)
        self.click_icon(1)
        self.choose(program, downs=1)
        time.sleep(0.5)
        self.assertEqual(self.visible_labels(ctl), shown)
        ctl.ping()

    def test_without_a_tray_host_the_program_starts_and_a_later_one_embeds_the_icon(self):
        program, ctl = self.launch(onboarded=True)
        self.wait_visible(ctl, "pet")
        self.start_trayer()
        self.icon()
        program.signal(signal.SIGINT)
        self.assertEqual(program.wait_exit(5), 0, program.stderr_text())


class TestShortcuts(TrayCase):
    def lock_is_on(self, indicator: str) -> bool:
        return bool(re.search(indicator + r":\s+on", self.run_x("xset", "q")))

    def switch_lock(self, key: str, indicator: str, on: bool) -> None:
        if self.lock_is_on(indicator) != on:
            self.keys(key)
        wait_until(lambda: self.lock_is_on(indicator) == on, 5, message=f"{indicator} {'on' if on else 'off'}")

    def dialog_toggles(self, ctl) -> None:
        self.move_window(ctl, "pet", 1000, 300)
        self.keys("ctrl+space")
        self.wait_visible(ctl, "dialog")
        self.wait_active(ctl, "dialog")
        self.assertEqual(self.geometry(ctl, "dialog")[:2], (625, 300), "beside the pet")
        self.keys("ctrl+space")
        self.wait_visible(ctl, "dialog", visible=False)

    def pet_toggles(self, ctl, visible_first: bool = True) -> None:
        if visible_first:
            where = self.geometry(ctl, "pet")[:2]
            self.keys("ctrl+alt+p")
            self.wait_visible(ctl, "pet", visible=False)
        self.keys("ctrl+alt+p")
        self.wait_visible(ctl, "pet")
        self.wait_active(ctl, "pet")
        if visible_first:
            self.assertEqual(self.geometry(ctl, "pet")[:2], where, "at the same place")
        else:
            self.keys("ctrl+alt+p")
            self.wait_visible(ctl, "pet", visible=False)

    def park_dialog(self, ctl, x: int, y: int) -> None:
        """The dialog hidden, last shown at (x, y)."""
        self.call(ctl, "open_dialog_window")
        self.wait_visible(ctl, "dialog")
        self.move_window(ctl, "dialog", x, y)
        self.call(ctl, "close_dialog_window")
        self.wait_visible(ctl, "dialog", visible=False)

    def tab_opens_in_place(self, ctl, keys: str, tab: str) -> None:
        self.park_dialog(ctl, 50, 60)
        self.listen(ctl, "dialog", "open-tab")
        ctl.eval("dialog", FORGET)
        self.keys(keys)
        self.wait_visible(ctl, "dialog")
        self.wait_active(ctl, "dialog")
        self.assertEqual(self.geometry(ctl, "dialog")[:2], (50, 60))
        wait_until(lambda: self.heard(ctl, "dialog"), 5, message=f"open-tab {tab}")
        self.assertEqual(self.heard(ctl, "dialog")[-1], {"event": "open-tab", "payload": tab})

    def screenshot_comes_before_the_dialog(self, ctl) -> None:
        self.run_x("xsetroot", "-solid", "#FF0000")
        self.addCleanup(self.run_x, "xsetroot", "-def")
        self.move_window(ctl, "pet", 1300, 700)
        self.park_dialog(ctl, 100, 100)
        self.listen(ctl, "dialog", "screenshot-trigger")
        ctl.eval("dialog", FORGET)

        self.keys("ctrl+shift+a")
        wait_until(lambda: self.heard(ctl, "dialog"), 10, message="screenshot-trigger")
        self.wait_visible(ctl, "dialog")
        self.wait_active(ctl, "dialog")
        time.sleep(0.3)  # for a second event, if one were coming
        got = self.heard(ctl, "dialog")
        self.assertEqual(len(got), 1, "one screenshot-trigger")
        self.assertEqual(got[0]["event"], "screenshot-trigger")
        self.assertIs(got[0]["payload"]["ok"], True)
        data = base64.b64decode(got[0]["payload"]["dataUrl"].split(",", 1)[1])
        width, _, rgba = png_rgba(data)
        x, y, w, h = self.geometry(ctl, "dialog")
        for row in (y, y + h // 2, y + h - 1):
            line = rgba[(row * width + x) * 4:(row * width + x + w) * 4]
            self.assertEqual(line, bytes([*RED, 255]) * w, f"row {row} where the dialog now is")

    def test_each_shortcut_does_its_action(self):
        program, ctl = self.launch(onboarded=True)
        for name, check in [("ctrl+space", self.dialog_toggles), ("ctrl+alt+p", self.pet_toggles),
                            ("ctrl+t", lambda c: self.tab_opens_in_place(c, "ctrl+t", "todo")),
                            ("ctrl+shift+r", lambda c: self.tab_opens_in_place(c, "ctrl+shift+r", "todo-add")),
                            ("ctrl+shift+a", self.screenshot_comes_before_the_dialog)]:
            with self.subTest(keys=name):
                check(ctl)
        self.assertEqual(self.shortcut_lines(program), [])

    def test_a_minimised_dialog_or_pet_comes_back_with_one_press(self):
        program, ctl = self.launch(onboarded=True)
        self.keys("ctrl+space")
        self.wait_active(ctl, "dialog")
        for label, keys in (("dialog", "ctrl+space"), ("pet", "ctrl+alt+p")):
            with self.subTest(window=label):
                xid = ctl.window(label)["xid"]
                self.run_x("xdotool", "windowminimize", "--sync", str(xid))
                wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.net_wm_state(xid), 5, message=f"{label} minimised")
                self.keys(keys)
                wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.net_wm_state(xid), 5,
                           message=f"{label} back on the screen")
                self.wait_visible(ctl, label)
                self.wait_active(ctl, label)

    def test_the_dialog_shortcut_works_with_num_lock_and_caps_lock_on(self):
        for key, indicator in (("Num_Lock", "Num Lock"), ("Caps_Lock", "Caps Lock")):
            with self.subTest(lock=key), self.running(onboarded=True) as (program, ctl):
                self.switch_lock(key, indicator, True)
                try:
                    self.dialog_toggles(ctl)
                finally:
                    self.switch_lock(key, indicator, False)

    def test_at_a_first_start_the_shortcuts_work_too(self):
        program, ctl = self.launch()
        self.wait_visible(ctl, "onboarding")
        self.tab_opens_in_place(ctl, "ctrl+t", "todo")
        self.pet_toggles(ctl, visible_first=False)

    def test_holding_the_dialog_shortcut_acts_once(self):
        program, ctl = self.launch(onboarded=True)
        self.assertTrue(ctl.eval("dialog", WATCH_VISIBILITY))
        self.run_x("xdotool", "keydown", "ctrl+space")
        try:
            time.sleep(1.5)
        finally:
            self.run_x("xdotool", "keyup", "ctrl+space")
        self.wait_visible(ctl, "dialog")
        time.sleep(0.5)
        self.assertEqual(ctl.eval("dialog", "return window.__e2eVisibility;"), ["visible"])

        # Ctrl let go before Space: Space's release comes without Control.
        for step in ("keydown ctrl", "keydown space", "keyup ctrl", "keyup space"):
            self.run_x("xdotool", *step.split())
        self.wait_visible(ctl, "dialog", visible=False)
        self.keys("ctrl+space")
        self.wait_visible(ctl, "dialog")

    def test_a_combination_held_by_another_client_costs_only_that_shortcut(self):
        for mask in (CONTROL, CONTROL | NUM_LOCK):
            with self.subTest(mask=mask):
                holder = self.fixture("grab", "space", mask)
                with self.running(onboarded=True) as (program, ctl):
                    wait_until(lambda: self.shortcut_lines(program), 5, message="the shortcut line")
                    self.assertEqual(self.shortcut_lines(program), [TAKEN])
                    if mask == CONTROL:
                        self.pet_toggles(ctl)
                        self.tab_opens_in_place(ctl, "ctrl+t", "todo")
                        self.tab_opens_in_place(ctl, "ctrl+shift+r", "todo-add")
                        self.screenshot_comes_before_the_dialog(ctl)
                    else:
                        self.keys("ctrl+space")
                        time.sleep(0.5)
                        self.assertFalse(ctl.window("dialog")["visible"], "ctrl+space did not reach the program")
                holder.terminate()
                holder.wait(timeout=5)

    def test_after_a_keyboard_mapping_change_the_shortcuts_follow_their_keys(self):
        program, ctl = self.launch(onboarded=True)
        codes = {}
        for line in self.run_x("xmodmap", "-pke").splitlines():
            m = re.match(r"keycode\s+(\d+) = (\S+)", line)
            if m and m.group(2) in ("t", "y"):
                codes[m.group(2)] = int(m.group(1))
        self.assertEqual(set(codes), {"t", "y"})
        self.run_x("xmodmap", "-e", f"keycode {codes['t']} = y Y", "-e", f"keycode {codes['y']} = t T")
        self.addCleanup(self.run_x, "xmodmap", "-e", f"keycode {codes['t']} = t T",
                        "-e", f"keycode {codes['y']} = y Y")
        self.listen(ctl, "dialog", "open-tab")

        # The program grabs again once it has seen the change; until then the key reaches
        # nobody, so it is pressed until the dialog hears of it.
        def pressed_and_heard():
            if not self.heard(ctl, "dialog"):
                self.keys("ctrl+t")
                time.sleep(0.3)
            return self.heard(ctl, "dialog")
        wait_until(pressed_and_heard, 5, interval=0.1, message="ctrl+t on its new key")
        self.assertEqual(self.heard(ctl, "dialog"), [{"event": "open-tab", "payload": "todo"}])
        self.wait_visible(ctl, "dialog")
        self.call(ctl, "close_dialog_window")
        self.wait_visible(ctl, "dialog", visible=False)
        self.keys("ctrl+y")
        time.sleep(0.5)
        self.assertFalse(ctl.window("dialog")["visible"], "ctrl+y did nothing")
        self.assertEqual(len(self.heard(ctl, "dialog")), 1)
        self.assertEqual(self.shortcut_lines(program), [])
