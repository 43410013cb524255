"""The screen as the dialog's capture sees it on a composited screen: a capture chosen from the
attach menu shows the dialog without its menu, which closes in the same click."""

from __future__ import annotations

import base64
import subprocess

from control import js, wait_until
from test_paint import RECT, PaintCase
import window_picture

TRIES = 3

MENU = RECT + """
  const menu = document.querySelector('[role="menu"]');
  return menu ? r(menu) : null;
"""

OPEN_MENU = """
  if (!document.querySelector('[role="menu"]')) document.querySelector('button[title="添加内容"]').click();
  return true;
"""

CHOOSE_CAPTURE = """
  const item = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.includes("截图分析"));
  item.click();
  return true;
"""

KEEP_CAPTURES = """
  window.__e2eShots = [];
  window.__PEBBLO_SHELL__.listen("screenshot-trigger", (event) => window.__e2eShots.push(event.payload?.dataUrl ?? null));
  return true;
"""

CAPTURES = "return window.__e2eShots.length;"

EDITOR_SHOWN = "return document.querySelector('[data-testid=\"crop-editor\"]') !== null;"

CANCEL_EDITOR = """
  const editor = document.querySelector('[data-testid="crop-editor"]');
  [...editor.querySelectorAll("button")].find((b) => b.textContent.trim() === "取消").click();
  return true;
"""

NO_EDITOR = "return document.querySelector('[data-testid=\"crop-editor\"]') === null;"

# How many pixels of the kept capture's area (screen coordinates) differ by more than a few
# levels in any channel from the given RGBA pixels of that area, and how many the area has.
DIFFERS_FROM = """
  const image = new Image();
  image.src = window.__e2eShots[SHOT];
  await image.decode();
  const canvas = document.createElement("canvas");
  [canvas.width, canvas.height] = [AREA[2] - AREA[0], AREA[3] - AREA[1]];
  const context = canvas.getContext("2d");
  context.drawImage(image, -AREA[0], -AREA[1]);
  const a = context.getImageData(0, 0, canvas.width, canvas.height).data;
  const b = Uint8Array.from(atob(PIXELS), (c) => c.charCodeAt(0));
  let differ = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 8) differ++;
  }
  return [differ, a.length / 4];
"""


def differing(a: bytes, b: bytes) -> int:
    """How many RGBA pixels of two pictures of one size differ by more than a few levels in a channel."""
    return sum(1 for i in range(0, len(a), 4) if max(abs(a[i + k] - b[i + k]) for k in range(3)) > 8)


class TestScreenCapture(PaintCase):
    def window_origin(self, ctl, label: str) -> tuple[int, int]:
        out = subprocess.run(["xwininfo", "-id", str(ctl.window(label)["xid"])], env=self.desktop.env(),
                             capture_output=True, text=True, timeout=10, check=True).stdout
        fields = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
        return int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])

    def settled_picture(self, ctl) -> window_picture.Picture:
        """The dialog's own pixels once its page has been drawn and two looks in a row agree."""
        seen: list[window_picture.Picture] = []

        def settled() -> bool:
            seen.append(self.picture(ctl, "dialog"))
            return (len(seen) > 1 and seen[-1].rgba == seen[-2].rgba
                    and len(set(seen[-1].rgba[i:i + 4] for i in range(0, len(seen[-1].rgba), 4 * 97))) > 20)

        wait_until(settled, 30, interval=0.3, message="the dialog drawn")
        return seen[-1]

    def capture(self, ctl, start: str) -> int:
        """Starts a capture and closes the crop editor it opens; the capture's place among the
        kept ones."""
        number = ctl.eval("dialog", CAPTURES)
        self.assertTrue(ctl.eval("dialog", start))
        wait_until(lambda: ctl.eval("dialog", CAPTURES) > number, 30, message="the capture")
        wait_until(lambda: ctl.eval("dialog", EDITOR_SHOWN), 10, message="the crop editor")
        self.assertTrue(ctl.eval("dialog", CANCEL_EDITOR))
        wait_until(lambda: ctl.eval("dialog", NO_EDITOR), 5, message="the editor closed")
        return number

    def screen(self) -> window_picture.Picture:
        out = subprocess.run(["xwininfo", "-root"], env=self.desktop.env(), capture_output=True, text=True,
                             timeout=10, check=True).stdout
        root = int(out.split("Window id: ", 1)[1].split()[0], 16)
        return window_picture.take(self.desktop.display, root)

    def test_a_capture_from_the_attach_menu_shows_the_dialog_without_its_menu(self):
        program, ctl = self.start_pet()
        # What the dialog will lie over: it is see-through, so the screen shows it blended with that.
        desktop = self.screen()
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window", {})["settled"], "resolved")
        self.wait_visible(ctl, "dialog")
        wait_until(lambda: ctl.eval("dialog", "return document.querySelector('button[title=\"添加内容\"]') !== null;"),
                   10, message="the composer")
        self.assertTrue(ctl.eval("dialog", KEEP_CAPTURES))
        # The dialog as it is without the menu, which has never been open yet.
        before = self.settled_picture(ctl)
        self.assertTrue(ctl.eval("dialog", OPEN_MENU))
        left, top, right, bottom = wait_until(lambda: ctl.eval("dialog", MENU), 5, message="the menu")
        closed = before.crop(left, top, right - left, bottom - top).rgba
        x, y = self.window_origin(ctl, "dialog")
        area = [x + left, y + top, x + right, y + bottom]
        under = desktop.crop(area[0], area[1], right - left, bottom - top).rgba
        # The window's premultiplied pixels over the desktop, as the compositing manager lays them.
        expected = bytes(min(255, c + u * (255 - closed[i | 3]) // 255) if i % 4 != 3 else 255
                         for i, (c, u) in enumerate(zip(closed, under)))

        def own_area() -> bytes:
            return self.picture(ctl, "dialog").crop(left, top, right - left, bottom - top).rgba

        # The menu as the dialog draws it: nothing else has been in its place yet.
        looks = [closed]
        wait_until(lambda: looks.append(own_area()) or looks[-1] == looks[-2] != closed, 10, interval=0.2,
                   message="the menu drawn")
        opened = looks[-1]

        for attempt in range(TRIES):
            with self.subTest(attempt=attempt):
                self.assertTrue(ctl.eval("dialog", OPEN_MENU))
                # The menu drawn again, as the user sees it before choosing (not the crop editor
                # of the try before, which may linger on a busy machine).
                wait_until(lambda: differing(own_area(), opened) <= 0.002 * len(opened) / 4, 10,
                           message="the menu drawn")
                shot = self.capture(ctl, CHOOSE_CAPTURE)
                differ, total = ctl.eval("dialog", DIFFERS_FROM.replace("SHOT", str(shot)).replace("AREA", js(area))
                                         .replace("PIXELS", js(base64.b64encode(expected).decode())))
                if differ > 0.002 * total:
                    url = ctl.eval("dialog", f"return window.__e2eShots[{shot}];")
                    path = program.folder / f"capture-{attempt}.png"
                    path.write_bytes(base64.b64decode(url.split(",", 1)[1]))
                    self.fail(f"{differ} of {total} pixels of the menu's place differ from the dialog without it; "
                              f"see {path}")
