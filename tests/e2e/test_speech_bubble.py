"""The speech bubble in the program's own web view: what only that web view shows."""

from __future__ import annotations

from case import ProgramCase
from control import js, wait_until

# How many pixels of an emoji drawn in black in the line's font come out in colour: a colour
# emoji font paints its own colours, a monochrome one only the given black.
COLOURED_PIXELS = """
  const line = document.querySelector('[data-testid="speech-line"]');
  if (!line) return null;
  const family = getComputedStyle(line).fontFamily;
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


class TestSpeechBubble(ProgramCase):
    def test_emoji_in_the_line_are_drawn_in_colour(self):
        program, ctl = self.launch(onboarded=True)
        outcome = self.invoke(ctl, "pet", "show_speech_window", {"text": "今天也要开心😊"})
        self.assertEqual(outcome.get("settled"), "resolved", outcome)
        wait_until(lambda: ctl.eval("speech", "return document.querySelector('[data-testid=\"speech-line\"]')"
                                              "?.textContent ?? null;") == "今天也要开心😊", 10, message="the line shown")
        for emoji in ["😊", "🎉"]:
            with self.subTest(emoji=emoji):
                coloured = ctl.eval("speech", COLOURED_PIXELS.replace("EMOJI", js(emoji)))
                self.assertGreater(coloured, 20, "the emoji came out in the text colour only")
