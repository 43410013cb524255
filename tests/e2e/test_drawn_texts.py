"""Texts as the windows draw them on a composited screen: a placeholder too long for its field
ends on an ellipsis, and emoji are drawn in colour in every window."""

from __future__ import annotations

import subprocess

from control import js, wait_until
from test_dialog import LoopbackChat
from test_paint import RECT, PaintCase
import window_picture

TODO_FIELD = RECT + """
  const field = document.querySelector('[data-testid="todo-panel"] input[type="text"]');
  if (!field) return null;
  const style = getComputedStyle(field);
  const [left, top, right, bottom] = r(field);
  const [after] = r(field.nextElementSibling);
  return { box: [left, top, right, bottom], after, width: window.innerWidth, size: parseFloat(style.fontSize) };
"""

# The number of pixels of an emoji drawn in black in the element's font, after a Chinese text as
# in a reply, that come out in colour: a colour emoji font paints its own colours, a monochrome
# one only the given black.
COLOURED_AFTER_TEXT = """
  const element = document.querySelector(SELECTOR);
  const family = getComputedStyle(element).fontFamily;
  await document.fonts.load(`28px ${family}`, "你好😊");
  const canvas = document.createElement("canvas");
  canvas.width = 200;
  canvas.height = 40;
  const context = canvas.getContext("2d");
  context.font = `28px ${family}`;
  context.fillStyle = "#000";
  context.textBaseline = "top";
  context.fillText("你好😊", 2, 2);
  const data = context.getImageData(0, 0, 200, 40).data;
  let coloured = 0;
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
    if (a > 0 && Math.max(r, g, b) - Math.min(r, g, b) > 40) coloured++;
  }
  return coloured;
"""

CONNECTION_STATUS = RECT + """
  const status = document.querySelector('[data-testid="connection-status"]');
  return status && status.textContent.startsWith("连接正常") ? r(status) : null;
"""


def ink(picture: window_picture.Picture, box: list[int]) -> list[list[bool]]:
    """Which pixels of the box are text: darker than the field's background by a margin."""
    left, top, right, bottom = box
    background = max(sum(picture.pixel(left + 2, y)[:3]) for y in range(top, bottom))
    return [[sum(picture.pixel(x, y)[:3]) < background - 90 for x in range(left, right)]
            for y in range(top, bottom)]


class TestDrawnTexts(PaintCase):
    def open_dialog(self, ctl) -> None:
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window", {})["settled"], "resolved")
        self.wait_visible(ctl, "dialog")
        wait_until(lambda: ctl.eval("dialog", "return document.querySelector('button[title=\"添加内容\"]') !== null;"),
                   10, message="the composer")

    def test_the_todo_fields_placeholder_ends_on_an_ellipsis_at_each_width(self):
        program, ctl = self.start_pet()
        self.open_dialog(ctl)
        self.assertTrue(ctl.eval("dialog", """
          [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes("待办")).click();
          return true;"""))
        xid = ctl.window("dialog")["xid"]
        for width in (360, 300):
            with self.subTest(width=width):
                subprocess.run(["wmctrl", "-i", "-r", hex(xid), "-e", f"0,-1,-1,{width},520"], env=self.desktop.env(),
                               check=True, timeout=5, capture_output=True)
                field = wait_until(lambda: (lambda f: f if f and abs(f["width"] - width) < 2 else None)(
                    ctl.eval("dialog", TODO_FIELD)), 10, message=f"the field at {width} px")
                left, top, right, bottom = field["box"]
                # The field as the window shows it at that width: two looks in a row agree, the
                # placeholder's first character stands at the field's start, and the gap after the
                # field is clear, as it is not in a late frame of the wider layout.
                seen: list = []

                def drawn() -> bool:
                    picture = self.picture(ctl, "dialog")
                    part = picture.crop(left, top, right - left, bottom - top).rgba if picture.width == width else None
                    seen.append((picture, part))
                    if part is None or len(seen) < 2 or seen[-2][1] != part:
                        return False
                    rows = ink(picture, [left, top, field["after"], bottom])
                    first = [y for y, row in enumerate(rows) if any(row[:round(field["size"])])]
                    return (bool(first) and first[-1] - first[0] >= field["size"] * 0.6
                            and not any(any(row[right - left:]) for row in rows))

                wait_until(drawn, 20, interval=0.2, message=f"the placeholder drawn at {width} px")
                picture = seen[-1][0]
                # The last columns with ink: an ellipsis is three dots low in the line; a cut
                # character has ink from near its top, up to the field's edge.
                rows = ink(picture, [left, top, right, bottom])
                columns = [i for i in range(len(rows[0])) if any(row[i] for row in rows)]
                end = columns[-1]
                tail = [y for y, row in enumerate(rows) if any(row[end - 3:end + 1])]
                if not (right - left - end > 1 and tail[-1] - tail[0] < field["size"] * 0.35):
                    path = program.folder / f"todo-{width}.png"
                    picture.save(str(path))
                    self.fail(f"the placeholder does not end on an ellipsis (ink {tail[0]}..{tail[-1]} "
                              f"in its last columns, {right - left - end} px from the edge); see {path}")

    def test_emoji_come_out_in_colour_in_every_window_and_in_the_connection_test(self):
        server = LoopbackChat(gap=0)
        self.addCleanup(server.close)
        server.whole.append("你好😊")
        program, ctl = self.start_pet(server)
        for label, selector in [("settings", '[data-testid="settings-page"]'), ("onboarding", "#root > *"),
                                ("dialog", '[data-testid="dialog-window"]'), ("speech", "#root > *"),
                                ("image-preview", "#root > *")]:
            with self.subTest(window=label):
                coloured = ctl.eval(label, COLOURED_AFTER_TEXT.replace("SELECTOR", js(selector)))
                self.assertGreater(coloured, 20, "the emoji came out in the text colour only")

        self.assertEqual(self.invoke(ctl, "pet", "open_settings", {})["settled"], "resolved")
        self.wait_visible(ctl, "settings")
        self.assertTrue(ctl.eval("settings", """
          [...document.querySelectorAll("nav button")].find((b) => b.textContent.includes("AI 模型")).click();
          return true;"""))
        wait_until(lambda: ctl.eval("settings", """
          const test = [...document.querySelectorAll("button")].find((b) => b.textContent === "测试");
          test?.click();
          return test !== undefined;"""), 10, message="the test button")
        box = wait_until(lambda: ctl.eval("settings", CONNECTION_STATUS), 20, message="the connection's answer")
        seen = {}

        def yellow() -> bool:
            seen["picture"] = picture = self.picture(ctl, "settings")
            left, top, right, bottom = box
            part = picture.crop(left, top, right - left, bottom - top)
            seen["yellow"] = sum(1 for i in range(0, len(part.rgba), 4)
                                 if part.rgba[i + 1] > 120 and part.rgba[i] > 180 and part.rgba[i + 2] < 100)
            return seen["yellow"] >= 10

        try:
            wait_until(yellow, 10, interval=0.2, message="the answer's emoji in colour")
        except AssertionError:
            path = program.folder / "settings.png"
            seen["picture"].save(str(path))
            self.fail(f"the answer's emoji has {seen['yellow']} yellow pixels; see {path}")
