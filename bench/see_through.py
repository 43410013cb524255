"""What the see-through windows cost once a compositing manager puts them on screen: the
dialog's first draw, idle CPU with the dialog open and its composer focused, scrolling a long
to-do list, the memory of the process tree, and what the web process keeps after repeated use.
Used by bench/startup; each function takes a started program and its control connection."""

from __future__ import annotations

import os
import statistics
import subprocess
import time
from pathlib import Path

from control import js, wait_until
import window_picture
from test_paint import CHOOSE_TAB

AIMS = {
    "first_draw": 0.5,  # s from open_dialog_window to the card in the window's own pixels
    "cpu_dialog": 1.5,  # % of one core, dialog open on the chat tab, composer focused
    "cpu_pet": 2.0,  # % of one core, pet animating, dialog hidden
    "scroll_median": 20.0,  # ms between frames while 500 to-dos scroll 8 px a frame
    "scroll_slow_share": 10.0,  # % of those frames more than 50 ms apart
    "uss": 220.0,  # MB, the whole tree, pet and dialog shown, 500 to-dos
    "growth": 30.0,  # MB the web process may keep after the repeated use, 15 s later
}

TODOS = 500
SCROLL_FRAMES = 120
SCROLL_STEP = 8

INVOKE = """
  try { return { ok: true, value: await window.__PEBBLO_SHELL__.invoke(NAME, ARGS) }; }
  catch (e) { return { ok: false, error: String(e) }; }
"""

FOCUS_COMPOSER = """
  const field = document.querySelector('[data-testid="chat-composer"] textarea');
  if (!field) return false;
  field.focus();
  return document.activeElement === field && document.hasFocus();
"""

ADD_TODOS = """
  const store = window.__pebbloKeySync.store.getState();
  for (let i = 0; i < COUNT; i++) store.addTodo(`待办事项 ${i + 1}：整理桌面上的文件`, null);
  return window.__pebbloKeySync.store.getState().todos.length;
"""

# Scrolls the to-do list a step each frame and notes the gaps between frames, in ms.
SCROLL = """
  const list = document.querySelector('[data-testid="todo-list"]');
  if (!list) return null;
  list.scrollTop = 0;
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const gaps = [];
  let last = null;
  await new Promise((resolve) => {
    const step = (now) => {
      if (last !== null) gaps.push(now - last);
      last = now;
      if (gaps.length >= FRAMES) return resolve();
      list.scrollTop += STEP;
      if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) list.scrollTop = 0;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  return gaps;
"""


def invoke(ctl, window: str, name: str, args: dict | None = None, timeout: float = 20):
    return ctl.eval(window, INVOKE.replace("NAME", js(name)).replace("ARGS", js(args or {})), timeout=timeout)


# ---- memory and CPU of the process tree ------------------------------------------------------

def memory_mb(pids: list[int]) -> dict[str, float]:
    """RSS, PSS and USS (the pages no other process maps) in MB, summed over the processes, and
    the anonymous memory among them. The rest of the USS is pages of libraries and files that no
    other process on the machine maps: WebKit's own code among them is private on a desktop where
    Pebblo alone uses WebKit, and shared while another WebKit program (or test) runs beside it."""
    kb = {"rss": 0, "pss": 0, "uss": 0, "anon": 0}
    for p in pids:
        try:
            for line in Path(f"/proc/{p}/smaps_rollup").read_text().splitlines():
                key, _, rest = line.partition(":")
                if key == "Rss":
                    kb["rss"] += int(rest.split()[0])
                elif key == "Pss":
                    kb["pss"] += int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    kb["uss"] += int(rest.split()[0])
                elif key == "Anonymous":
                    kb["anon"] += int(rest.split()[0])
        except OSError:
            pass
    return {k: v / 1024 for k, v in kb.items()}


def tree_cpu(cpu_by_kind, seconds: float) -> tuple[float, dict[str, float]]:
    """Percent of one core the tree spent over the next `seconds`, and that by process kind
    (`cpu_by_kind()` gives CPU seconds by kind so far)."""
    before = cpu_by_kind()
    time.sleep(seconds)
    after = cpu_by_kind()
    split = {k: (after[k] - before.get(k, 0.0)) / seconds * 100 for k in after}
    return sum(split.values()), split


# ---- the dialog's first draw -----------------------------------------------------------------

def card_drawn(picture: window_picture.Picture) -> bool:
    """The card is near-opaque white over most of the window: a grid of points inside its
    rounded frame, most of which are the card's own colour (text and controls cover a few)."""
    w, h = picture.width, picture.height
    points = [(w * i // 8, h * j // 10) for i in range(1, 8) for j in range(1, 10)]
    white = sum(1 for x, y in points if all(c > 200 for c in picture.pixel(x, y)))
    return white >= len(points) * 0.6


def first_draw(desktop, ctl) -> float:
    """Seconds from the call that opens the dialog until its card is in the window's pixels."""
    xid = ctl.window("dialog")["xid"]
    started = time.monotonic()
    outcome = invoke(ctl, "pet", "open_dialog_window")
    assert outcome.get("ok"), f"open_dialog_window: {outcome}"

    def drawn():
        try:
            return card_drawn(window_picture.take(desktop.display, xid))
        except window_picture.PictureError:
            return False
    wait_until(drawn, 20, interval=0.01, message="the dialog's card drawn")
    return time.monotonic() - started


# ---- idle with the composer focused, scrolling, memory ---------------------------------------

def focus_composer(ctl) -> None:
    assert ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js("对话"))), "the chat tab"
    wait_until(lambda: ctl.eval("dialog", FOCUS_COMPOSER), 10, message="the composer focused")


def add_todos(ctl, count: int = TODOS) -> None:
    got = ctl.eval("dialog", ADD_TODOS.replace("COUNT", str(count)), timeout=60)
    assert got >= count, f"{got} to-dos"


def scroll_frames(ctl) -> list[float]:
    assert ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js("待办"))), "the to-do tab"
    wait_until(lambda: ctl.eval("dialog", "return !!document.querySelector('[data-testid=\"todo-row\"]');"), 10,
               message="to-do rows")
    script = SCROLL.replace("FRAMES", str(SCROLL_FRAMES)).replace("STEP", str(SCROLL_STEP))
    gaps = ctl.eval("dialog", script, timeout=120)
    assert gaps, "no to-do list to scroll"
    return gaps


def scroll_figures(gaps: list[float]) -> tuple[float, float]:
    """(median gap in ms, percent of gaps over 50 ms)."""
    return statistics.median(gaps), 100 * sum(1 for g in gaps if g > 50) / len(gaps)


class CpuHog:
    """stress-ng on every core for the length of the block, as a build beside the program."""

    def __enter__(self) -> "CpuHog":
        self.proc = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count() or 2), "--quiet"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(1)
        return self

    def __exit__(self, *exc) -> None:
        os.killpg(self.proc.pid, 15)
        self.proc.wait(timeout=10)


def has_cpu_hog() -> bool:
    return subprocess.run(["sh", "-c", "command -v stress-ng"], capture_output=True).returncode == 0


# ---- what repeated use leaves in the web process ---------------------------------------------

# Notes the longest stall of the pet page's main thread (the thread every page shares) from now
# on, in ms, by a timer chain of 4 ms steps; read back with PAUSE_READ.
PAUSE_WATCH = """
  const watch = { longest: 0, last: performance.now() };
  window.__benchPauses = watch;
  const tick = () => {
    const now = performance.now();
    watch.longest = Math.max(watch.longest, now - watch.last);
    watch.last = now;
    if (window.__benchPauses === watch) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  return true;
"""
PAUSE_READ = "const w = window.__benchPauses; window.__benchPauses = null; return w ? w.longest : null;"


def collection_state(ctl) -> dict | None:
    """The program's collections of the web process's JavaScript heap, or none for a build
    that does not ask for them."""
    try:
        return ctl.heap_collection()
    except Exception:  # an older build: unknown op
        return None


def repeated_use(ctl, rounds: int = 300) -> None:
    """Speech lines shown and hidden, tab switches, and the dialog shown and hidden."""
    for i in range(rounds):
        text = f"第{i}句：" + "今天也要加油！" * (1 + i % 12)
        invoke(ctl, "pet", "show_speech_window", {"text": text})
        invoke(ctl, "speech", "hide_speech_window")
    invoke(ctl, "pet", "open_dialog_window")
    tabs = ("对话", "天气", "待办", "养成", "番茄")
    for i in range(rounds):
        ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js(tabs[i % len(tabs)])))
    for i in range(rounds):
        invoke(ctl, "pet", "close_dialog_window")
        invoke(ctl, "pet", "open_dialog_window")
