"""The image preview window on the real desktop: what it shows when an image is opened,
full screen through the window manager, closing by key and by the window's frame, and an
image clicked in the chat."""

from __future__ import annotations

import subprocess

from control import js, wait_until
from test_bridge import PNG
from test_desktop_reach import DesktopReachCase

SHOWN = """
  const name = document.querySelector('[data-testid="image-preview-name"]')?.textContent ?? null;
  const zoom = document.querySelector('[title="重置大小"]')?.textContent ?? null;
  const image = document.querySelector('[data-testid="image-preview-stage"] img');
  return { name, zoom, image: image ? image.complete && image.naturalWidth > 0 : false };
"""

# The root marks the view it has drawn once the view's own effects (its listeners) have run.
MOUNTED = """
  return document.querySelector(SELECTOR) !== null && document.documentElement.dataset.view === ROUTE;
"""

# A message with a picture, written by another window as the dialog would store it; the
# dialog takes it over through the storage event.
SEED_PICTURE = """
  localStorage.setItem("pebblo-store", JSON.stringify({ version: 5, state: {
    settings: { onboardingDone: true },
    messages: [{ id: "m1", role: "user", content: "看这张", timestamp: Date.now(),
                 attachments: [{ id: "a1", type: "image", name: "a.png", dataUrl: DATA_URL, mimeType: "image/png" }] }],
  } }));
  return true;
"""


class TestImagePreview(DesktopReachCase):
    def shown(self, ctl) -> dict:
        return ctl.eval("image-preview", SHOWN)

    def wait_shown(self, ctl, name: str, zoom: str) -> None:
        expected = {"name": name, "zoom": zoom, "image": True}
        wait_until(lambda: self.shown(ctl) == expected, 5, message=f"the preview showing {expected}")


    def wait_view(self, ctl, label: str = "image-preview") -> None:
        """A view listens from its first effect on, a moment after the page has loaded."""
        view = f"{label}-window"
        script = MOUNTED.replace("SELECTOR", js(f'[data-testid="{view}"]')).replace("ROUTE", js(label))
        wait_until(lambda: ctl.eval(label, script), 10, message=f"{view} mounted")

    def open_from_dialog(self, ctl) -> None:
        self.wait_view(ctl)
        outcome = self.invoke(ctl, "dialog", "open_image_preview", {"dataUrl": PNG, "name": "a.png"})
        self.assertEqual(outcome, {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "image-preview")
        self.wait_active(ctl, "image-preview")

    def keys(self, *keys: str) -> None:
        subprocess.run(["xdotool", "key", "--delay", "60", *keys], env=self.desktop.env(), check=True,
                       timeout=10, capture_output=True)

    def click(self, ctl, title: str) -> None:
        selector = f'[title="{title}"]'
        ctl.eval("image-preview", f"document.querySelector({js(selector)}).click(); return true;")

    def test_opened_zoomed_full_screen_and_closed(self):
        program, ctl = self.launch(onboarded=True)
        self.open_from_dialog(ctl)
        self.wait_shown(ctl, "a.png", "100%")

        xid = ctl.window("image-preview")["xid"]
        self.click(ctl, "全屏")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.net_wm_state(xid), 5, message="full screen")
        # Full screen outlasts a hide; only the button ends it.
        self.keys("Escape")
        self.wait_visible(ctl, "image-preview", visible=False)
        self.open_from_dialog(ctl)
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.net_wm_state(xid), 5, message="still full screen")
        self.click(ctl, "全屏")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in self.net_wm_state(xid), 5, message="full screen off")
        self.wait_active(ctl, "image-preview")

        # Keys go to the window, wherever its focus is.
        self.keys("plus", "plus")
        self.wait_shown(ctl, "a.png", "150%")
        self.keys("Escape")
        self.wait_visible(ctl, "image-preview", visible=False)
        self.open_from_dialog(ctl)
        self.wait_shown(ctl, "a.png", "100%")

        # The frame's close hides the window and leaves the view; the next image resets it.
        self.keys("plus")
        self.wait_shown(ctl, "a.png", "125%")
        self.wm_close(xid)
        self.wait_visible(ctl, "image-preview", visible=False)
        self.assertTrue(program.running)
        self.open_from_dialog(ctl)
        self.wait_shown(ctl, "a.png", "100%")

    def wm_class(self, xid: int) -> str:
        return self.desktop.xprop("-id", str(xid), "WM_CLASS").rpartition(",")[2].strip().strip('"')

    def stacking(self) -> list[int]:
        """The managed windows, bottom to top, as the window manager stacks them."""
        _, _, ids = self.desktop.xprop("-root", "_NET_CLIENT_LIST_STACKING").partition("#")
        return [int(i.strip(), 16) for i in ids.split(",") if i.strip()]

    def test_it_comes_up_over_the_dialog_and_the_pet_and_goes_behind_a_window_raised_later(self):
        program, ctl = self.launch(onboarded=True)
        self.call(ctl, "open_dialog_window")
        self.wait_visible(ctl, "dialog")
        self.open_from_dialog(ctl)
        preview, dialog, pet = (ctl.window(label)["xid"] for label in ("image-preview", "dialog", "pet"))
        wait_until(lambda: (s := self.stacking()) and s.index(preview) > max(s.index(dialog), s.index(pet)), 5,
                   message="the preview above the dialog and the pet")

        other = subprocess.Popen(["xmessage", "-geometry", "300x200+200+200", "另一个程序"], env=self.desktop.env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        xid = wait_until(lambda: next((i for i in self.stacking() if self.wm_class(i) == "Xmessage"), None), 10,
                         message="the other program's window managed")
        subprocess.run(["xdotool", "windowactivate", "--sync", str(xid)], env=self.desktop.env(), timeout=15,
                       capture_output=True)
        wait_until(lambda: (s := self.stacking()) and xid in s and s.index(xid) > s.index(preview), 5,
                   message="the other program's window above the preview")
        self.assertNotIn("_NET_WM_STATE_ABOVE", self.net_wm_state(preview))

    def test_a_picture_clicked_in_the_chat_opens_in_the_preview(self):
        program, ctl = self.launch(onboarded=True)
        self.wait_view(ctl, "dialog")
        ctl.eval("settings", SEED_PICTURE.replace("DATA_URL", js(PNG)))
        self.call(ctl, "open_dialog_window")
        self.wait_visible(ctl, "dialog")
        wait_until(lambda: ctl.eval("dialog", 'return !!document.querySelector(\'[title="查看图片"]\');'), 10,
                   message="the picture in the message list")
        ctl.eval("dialog", 'document.querySelector(\'[title="查看图片"]\').click(); return true;')
        self.wait_visible(ctl, "image-preview")
        self.wait_active(ctl, "image-preview")
        self.wait_shown(ctl, "a.png", "100%")
