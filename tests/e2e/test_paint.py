"""What the see-through windows leave in their own pixels, read from the X window itself
(`window_picture`) with a compositing manager running: each frame starts from clear pixels,
so a tab, a session or a sprite that went away leaves nothing behind. Without one, the
program says in one line what it needs."""

from __future__ import annotations

import time
from collections import Counter

from case import ProgramCase
from control import js, wait_until
from test_pet_view import PetViewCase
import window_picture

# Off by more than this in any channel is a pixel that is not the background.
TOLERANCE = 4
# Within one row of the speech card its gradient background varies by less than this.
SPEECH_TOLERANCE = 2
# At most this share of a checked area may be off (antialiased edges of the area's bounds).
ALLOWED_SHARE = 0.001

NOT_COMPOSITED = "屏幕未启用合成：透明窗口将显示为黑底，需要运行合成管理器（如 xcompmgr 或 picom）"

RECT = "const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom].map(Math.round); };"

CHOOSE_TAB = """
  const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes(NAME));
  tab.click();
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return tab.getAttribute("aria-selected") === "true";
"""

# The part of the weather tab under the clock card, inside the card's rounded frame.
BELOW_CLOCK = RECT + """
  const clock = document.querySelector('[data-testid="clock-card"]');
  const page = document.querySelector('[data-testid="dialog-window"]');
  if (!clock || !page) return null;
  const [, , , clockBottom] = r(clock);
  const [left, , right, bottom] = r(page);
  return [left + 8, clockBottom + 8, right - 8, bottom - 8];
"""

SIX_BUBBLES = """
  const store = window.__pebbloKeySync.store.getState();
  for (let i = 1; i <= 6; i++) {
    store.addMessage({ role: i % 2 ? "user" : "assistant",
                       content: `第${i}条：一段足够长的消息，让气泡占满好几行，从消息列表的上面一直排到下面。` });
  }
  return true;
"""

BUBBLES = "return document.querySelectorAll('[data-testid=\"message-bubble\"]').length;"

NEW_SESSION = """
  [...document.querySelectorAll("button")].find((b) => b.title === "新会话").click();
  return true;
"""

# The message list of an empty session, without its greeting: nothing but background.
EMPTY_LIST = RECT + """
  const list = document.querySelector('[data-testid="message-list"]');
  if (!list || document.querySelector('[data-testid="message-bubble"]')) return null;
  const [left, top, right, bottom] = r(list);
  const [, , , greetingBottom] = r(list.firstElementChild);
  return [left + 4, greetingBottom + 4, right - 4, bottom - 4];
"""

# The bubble's line (its text's first row with AREA "text"; to the right of the text with "beside").
LINE_AREA = RECT + """
  const line = document.querySelector('[data-testid="speech-line"]');
  if (!line || line.textContent !== TEXT) return null;
  const range = document.createRange();
  range.selectNodeContents(line);
  const [textLeft, , textRight] = r(range);
  const [, top, right, bottom] = r(line);
  return AREA === "text" ? [textLeft, top + 2, textRight, bottom - 2] : [textRight + 4, top + 2, right - 4, bottom - 2];
"""

# The bubble's size follows the line's length in steps, and these two take the same one: the
# short line is drawn into the very buffer that held the long one.
LONG_LINE = "今天的天气真不错，出去走走吧"
SHORT_LINE = "喝口水吧"

SPRITE = RECT + """
  const sprite = document.querySelector('[data-testid="pet-sprite"]');
  return sprite ? r(sprite) : null;
"""


def area_pixels(picture: window_picture.Picture, area: list[int]) -> list[tuple[int, ...]]:
    """The RGBA pixels of `area` (left, top, right, bottom), row by row."""
    left, top, right, bottom = area
    part = picture.crop(left, top, right - left, bottom - top)
    return [tuple(part.rgba[i:i + 4]) for i in range(0, len(part.rgba), 4)]


def off_background(picture: window_picture.Picture, area: list[int], tolerance: int = TOLERANCE) -> tuple[int, int]:
    """How many pixels of `area` (left, top, right, bottom) differ from the area's most common
    colour by more than `tolerance` in any channel, and how many pixels it has."""
    pixels = area_pixels(picture, area)
    background = Counter(pixels).most_common(1)[0][0]
    off = sum(1 for p in pixels if any(abs(a - b) > tolerance for a, b in zip(p, background)))
    return off, len(pixels)


def is_emoji_yellow(p: tuple[int, int, int, int]) -> bool:
    r, g, b, a = p
    return a > 200 and r > 200 and g > 150 and b < 90


class PaintCase(PetViewCase):
    def setUp(self) -> None:
        super().setUp()
        compositing = self.desktop.compositing()
        compositing.__enter__()
        self.addCleanup(compositing.__exit__, None, None, None)

    def picture(self, ctl, label: str) -> window_picture.Picture:
        return window_picture.take(self.desktop.display, ctl.window(label)["xid"])

    def wait_clean(self, ctl, label: str, area_script: str, what: str, tolerance: int = TOLERANCE) -> None:
        """Waits until the window's own picture is background over the area the page names;
        keeps the last picture beside the test's folder when it never is."""
        seen: dict = {}

        def clean():
            area = ctl.eval(label, area_script)
            if not area or area[2] <= area[0] or area[3] <= area[1]:
                return False
            seen["picture"] = picture = self.picture(ctl, label)
            seen["off"], seen["all"] = off_background(picture, area, tolerance)
            return seen["off"] <= ALLOWED_SHARE * seen["all"]

        try:
            wait_until(clean, 20, interval=0.2, message=what)
        except AssertionError:
            if "picture" in seen:
                path = self.programs[-1].folder / f"{label}.png"
                seen["picture"].save(str(path))
                self.fail(f"{what}: {seen['off']} of {seen['all']} pixels are not background; see {path}")
            raise


class TestFramesStartClear(PaintCase):
    def open_dialog(self, ctl) -> None:
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window", {})["settled"], "resolved")
        self.wait_visible(ctl, "dialog")

    def test_the_weather_tab_after_the_chat_tab_is_plain_below_the_clock(self):
        program, ctl = self.start_pet()
        self.open_dialog(ctl)
        # The chat tab drawn in full first: greeting, composer and pomodoro card.
        self.assertTrue(ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js("对话"))))
        wait_until(lambda: ctl.eval("dialog", "return !!document.querySelector('[data-testid=\"chat-composer\"]');"),
                   5, message="the composer drawn")
        self.assertTrue(ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js("天气"))))
        self.wait_clean(ctl, "dialog", BELOW_CLOCK, "the weather tab plain below the clock card")

    def test_a_new_session_after_six_bubbles_shows_none_of_them(self):
        program, ctl = self.start_pet()
        self.open_dialog(ctl)
        self.assertTrue(ctl.eval("dialog", SIX_BUBBLES))
        wait_until(lambda: ctl.eval("dialog", BUBBLES) == 6, 5, message="six bubbles")
        self.assertTrue(ctl.eval("dialog", NEW_SESSION))
        wait_until(lambda: ctl.eval("dialog", BUBBLES) == 0, 5, message="the new session empty")
        self.wait_clean(ctl, "dialog", EMPTY_LIST, "the new session's list plain under its greeting")

    def test_a_short_line_after_a_long_one_leaves_nothing_of_the_long_one(self):
        program, ctl = self.start_pet()
        self.assertEqual(self.invoke(ctl, "pet", "show_speech_window", {"text": LONG_LINE})["settled"], "resolved")
        self.wait_visible(ctl, "speech")
        text_area = LINE_AREA.replace("TEXT", js(LONG_LINE)).replace("AREA", js("text"))

        def long_line_drawn():
            area = ctl.eval("speech", text_area)
            return area and off_background(self.picture(ctl, "speech"), area)[0] > 100
        # Only a frame that is on screen can leave something behind.
        wait_until(long_line_drawn, 10, interval=0.1, message="the long line in the bubble's pixels")
        self.assertEqual(self.invoke(ctl, "pet", "show_speech_window", {"text": SHORT_LINE})["settled"], "resolved")
        # The card is nearly opaque: an older frame's text under it is only a few levels darker.
        self.wait_clean(ctl, "speech", LINE_AREA.replace("TEXT", js(SHORT_LINE)).replace("AREA", js("beside")),
                        "the bubble's row plain beside the short line", tolerance=SPEECH_TOLERANCE)

    def test_after_a_click_the_pet_shows_one_emoji_and_nothing_where_it_was(self):
        program, ctl = self.start_pet()
        self.click_pet(ctl)
        time.sleep(3)  # the jump and the quick buttons' arrival, then three seconds of idling
        self.park_pointer()
        seen: dict = {}

        def one_emoji():
            left, top, right, bottom = ctl.eval("pet", SPRITE)
            seen["picture"] = picture = self.picture(ctl, "pet")
            yellow = [(x, y) for y in range(picture.height) for x in range(picture.width)
                      if is_emoji_yellow(picture.pixel(x, y))]
            # A few pixels of slack: the sprite bobs between the two reads.
            stray = [p for p in yellow if not (left - 6 <= p[0] < right + 6 and top - 6 <= p[1] < bottom + 6)]
            xs, ys = [p[0] for p in yellow], [p[1] for p in yellow]
            # The face is round: one emoji is as high as it is wide, an older frame's face
            # above or below it makes the yellow taller.
            seen["box"] = (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if yellow else (0, 0)
            seen["stray"] = len(stray)
            width, height = seen["box"]
            return (width > 20 and height <= width * 1.15
                    and len(stray) <= ALLOWED_SHARE * picture.width * picture.height)
        try:
            wait_until(one_emoji, 20, interval=0.2, message="one emoji")
        except AssertionError:
            path = program.folder / "pet.png"
            if "picture" in seen:
                seen["picture"].save(str(path))
            self.fail(f"the yellow of the face spans {seen.get('box')} (width, height), {seen.get('stray')} pixels "
                      f"off the sprite; see {path}")


# The composer's caret in a colour nothing else in the dialog has, and the field's area.
RED_CARET = RECT + """
  const field = document.querySelector('[data-testid="chat-composer"] textarea');
  if (!field) return null;
  field.style.caretColor = "rgb(255, 0, 0)";
  field.focus();
  return document.activeElement === field && document.hasFocus() ? r(field) : null;
"""


def red_pixels(picture: window_picture.Picture, area: list[int]) -> int:
    return sum(1 for r, g, b, _ in area_pixels(picture, area) if r > 180 and g < 80 and b < 80)


class TestCaret(PaintCase):
    def test_the_composers_caret_is_drawn_and_stays_drawn(self):
        program, ctl = self.start_pet()
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window", {})["settled"], "resolved")
        self.wait_visible(ctl, "dialog")
        self.assertTrue(ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js("对话"))))
        area = wait_until(lambda: ctl.eval("dialog", RED_CARET), 10, message="the composer focused")
        wait_until(lambda: red_pixels(self.picture(ctl, "dialog"), area) > 0, 10, interval=0.05,
                   message="the caret in the dialog's pixels")
        # A blinking caret is gone for a phase of 0.6 s each 1.2 s: every second the window
        # would be painted twice for nothing, for as long as the field keeps the focus.
        seen = []
        ends = time.monotonic() + 2.5
        while time.monotonic() < ends:
            seen.append(red_pixels(self.picture(ctl, "dialog"), area))
            time.sleep(0.05)
        self.assertNotIn(0, seen, "the caret went away while the composer kept the focus")


class TestWithoutCompositing(ProgramCase):
    def test_one_line_says_what_is_needed_and_a_composited_screen_gets_none(self):
        self.assertFalse(self.desktop.is_composited())
        with self.running(onboarded=True) as (program, ctl):
            self.assertEqual(program.stderr_lines(), [NOT_COMPOSITED])
        with self.desktop.compositing():
            with self.running(onboarded=True) as (program, ctl):
                self.assertEqual(program.stderr_lines(), [])
