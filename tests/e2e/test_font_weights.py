"""Chinese text in the weight its style asks for, read from the dialog window's own pixels:
after the same characters were drawn regular elsewhere in the window, the 待办 header (semi-bold)
still draws each of them as dark as the bold face does, and a to-do row (regular) as the
regular face does. Each character is compared with the same character drawn beside it, at the
same size and colour, in the regular and the bold face of the Chinese font."""

from __future__ import annotations

from control import js, wait_until
from test_paint import CHOOSE_TAB, PaintCase
import window_picture

CHINESE_FACE = "Noto Sans CJK SC"

# Drawn regular before the tab opens, in the dialog's own font list.
REGULAR_FIRST = """
  const root = document.querySelector('[data-testid="dialog-window"]');
  const early = document.createElement("span");
  early.textContent = TEXT;
  early.style.cssText = "font-size:13px;font-weight:400";
  root.append(early);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  early.remove();
  return true;
"""

ADD_TODOS = """
  const store = window.__pebbloKeySync.store.getState();
  for (const text of TEXTS) store.addTodo(text);
  return true;
"""

# The boxes of each Han character of the element, and of the same text drawn below the list in
# the regular and the bold face of the Chinese font, at the element's size and colour.
CHARACTER_BOXES = """
  const el = FIND();
  if (!el) return null;
  const style = getComputedStyle(el);
  document.getElementById("e2e-twins")?.remove();
  const twins = document.createElement("div");
  twins.id = "e2e-twins";
  twins.style.cssText = "position:fixed;left:16px;bottom:16px;white-space:nowrap";
  const twin = (weight) => {
    const span = document.createElement("span");
    span.textContent = el.textContent;
    span.style.cssText = `font-weight:${weight};font-size:${style.fontSize};color:${style.color};margin-right:12px`;
    span.style.fontFamily = FACE;
    twins.append(span);
    return span;
  };
  const regular = twin(400);
  const bold = twin(700);
  document.querySelector('[data-testid="dialog-window"]').append(twins);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const boxes = (node) => {
    const text = node.firstChild;
    const out = [];
    for (let i = 0; i < text.length; i++) {
      if (!/\\p{Script=Han}/u.test(text.data[i])) continue;
      const range = document.createRange();
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      const b = range.getBoundingClientRect();
      out.push([text.data[i], [b.left, b.top, b.right, b.bottom].map(Math.round)]);
    }
    return out;
  };
  return { shown: boxes(el), regular: boxes(regular), bold: boxes(bold) };
"""

HEADER = "[...document.querySelectorAll('[data-testid=\"todo-panel\"] span')].find((s) => s.textContent === '待办事项')"
ROW = "[...document.querySelectorAll('[data-testid=\"todo-text\"]')].find((t) => t.textContent === '待办事项1')"


def ink(picture: window_picture.Picture, box: list[int]) -> int:
    """How much darker than the box's lightest pixel the box is, summed over its pixels."""
    left, top, right, bottom = box
    part = picture.crop(left, top, right - left, bottom - top)
    light = [sum(part.rgba[i:i + 3]) for i in range(0, len(part.rgba), 4)]
    paper = max(light)
    return sum(paper - v for v in light)


class TestFontWeights(PaintCase):
    def weights_of(self, ctl, find: str) -> list[tuple[str, str, list[int]]]:
        """Each Han character of the element with the face its ink is nearer to, and the three inks."""
        boxes = wait_until(lambda: ctl.eval("dialog", CHARACTER_BOXES.replace("FIND()", find)
                                            .replace("FACE", js(f'"{CHINESE_FACE}"'))), 5, message=find)
        seen: dict = {}

        def drawn():
            picture = self.picture(ctl, "dialog")
            inks = [[ink(picture, box) for _, box in boxes[kind]] for kind in ("shown", "regular", "bold")]
            # Both twins on the screen, and the same picture twice: the frame has settled.
            settled = inks == seen.get("inks") and all(0 < r < b for r, b in zip(inks[1], inks[2]))
            seen["inks"], seen["picture"] = inks, picture
            return settled

        try:
            wait_until(drawn, 10, interval=0.2, message="the twins drawn")
        except AssertionError:
            if "picture" in seen:
                seen["picture"].save(str(self.programs[-1].folder / "dialog.png"))
            raise
        shown, regular, bold = seen["inks"]
        return [(ch, "regular" if abs(s - r) < abs(s - b) else "bold", [s, r, b])
                for (ch, _), s, r, b in zip(boxes["shown"], shown, regular, bold)]

    def test_the_todo_header_is_bold_and_its_rows_regular_whatever_came_first(self):
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window", {})["settled"], "resolved")
        self.wait_visible(ctl, "dialog")
        self.assertTrue(ctl.eval("dialog", REGULAR_FIRST.replace("TEXT", js("待办事项"))))
        self.assertTrue(ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js("待办"))))
        self.assertTrue(ctl.eval("dialog", ADD_TODOS.replace("TEXTS", js(["待办事项1", "待办事项2"]))))
        for what, find, weight in [("the header", HEADER, "bold"), ("a row", ROW, "regular")]:
            with self.subTest(what):
                seen = self.weights_of(ctl, find)
                self.assertEqual(len(seen), 4, seen)
                self.assertEqual([(ch, nearer) for ch, nearer, _ in seen], [(ch, weight) for ch, _, _ in seen],
                                 f"{what}: (character, nearer face, [ink shown, regular, bold]) {seen}")
