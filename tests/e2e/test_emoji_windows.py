"""Emoji as the windows draw them on a composited screen: in colour in every window, also in a
text of the model's after Chinese characters."""

from __future__ import annotations

from control import js, wait_until
from test_dialog import LoopbackChat
from test_paint import RECT, PaintCase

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


class TestDrawnTexts(PaintCase):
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
