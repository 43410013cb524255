"""Emoji in the program's own web view, whose sans-serif has monochrome smileys of its own: the
speech bubble's line and the dialog's mood badge and messages come out in colour."""

from __future__ import annotations

from case import ProgramCase
from control import js, wait_until

# How many pixels of an emoji drawn in black in the font of the element come out in colour: a
# colour emoji font paints its own colours, a monochrome one only the given black.
COLOURED_PIXELS = """
  const element = document.querySelector(SELECTOR);
  const family = getComputedStyle(element).fontFamily;
  await document.fonts.load(`28px ${family}`, EMOJI);
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 40;
  const context = canvas.getContext("2d");
  context.font = `28px ${family}`;
  context.fillStyle = "#000";
  context.textBaseline = "top";
  context.fillText(EMOJI, 2, 2);
  const data = context.getImageData(0, 0, 40, 40).data;
  let coloured = 0;
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
    if (a > 0 && Math.max(r, g, b) - Math.min(r, g, b) > 40) coloured++;
  }
  return coloured;
"""

TEXT_OF = "return document.querySelector(SELECTOR)?.textContent ?? null;"


class TestEmoji(ProgramCase):
    def coloured(self, ctl, label: str, selector: str, emoji: str) -> int:
        return ctl.eval(label, COLOURED_PIXELS.replace("SELECTOR", js(selector)).replace("EMOJI", js(emoji)))

    def test_emoji_in_the_bubble_and_the_dialog_are_drawn_in_colour(self):
        program, ctl = self.launch(onboarded=True)
        outcome = self.invoke(ctl, "pet", "show_speech_window", {"text": "今天也要开心😊"})
        self.assertEqual(outcome.get("settled"), "resolved", outcome)
        line = '[data-testid="speech-line"]'
        wait_until(lambda: ctl.eval("speech", TEXT_OF.replace("SELECTOR", js(line))) == "今天也要开心😊", 10,
                   message="the line shown")
        self.show_or_skip(ctl, "dialog", "open_dialog_window", {})
        header = '[data-testid="dialog-header"]'
        wait_until(lambda: ctl.eval("dialog", TEXT_OF.replace("SELECTOR", js(header))), 10, message="the dialog")
        for label, selector, emoji in [("speech", line, "😊"), ("speech", line, "🎉"),
                                       ("dialog", header, "😄"), ("dialog", '[data-testid="message-list"]', "😊")]:
            with self.subTest(window=label, emoji=emoji):
                self.assertGreater(self.coloured(ctl, label, selector, emoji), 20,
                                   "the emoji came out in the text colour only")
