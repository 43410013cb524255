"""The pet, its speech bubble and the pomodoro in the real program: clicks with replies from a
loopback AI server, the quick buttons, custom skins, the bubble's own answers, a scaled display,
and timers in hidden windows."""

from __future__ import annotations

import json
import subprocess
import time

from case import ProgramCase
from control import js, wait_until
from test_dialog import STORED_MESSAGES, LoopbackChat, when
from test_reminders import PATCH_STORE, TITLE, NotifyCalls

STATE = """
  const { pomodoro, petStats } = window.__pebbloKeySync.store.getState();
  return { pomodoro, petStats };
"""
ONBOARDED = "return window.__pebbloKeySync?.store.getState().settings.onboardingDone === true;"

# Every text the bubble's line and replies show, in order, from now on.
WATCH_BUBBLE = """
  window.__e2eLines = [];
  window.__e2eReplies = [];
  const note = () => {
    const line = document.querySelector('[data-testid="speech-line"]')?.textContent ?? "";
    if (line !== "" && window.__e2eLines.at(-1) !== line) window.__e2eLines.push(line);
    const reply = [...document.querySelectorAll('[data-testid="speech-reply"]')].at(-1)?.textContent;
    if (reply && window.__e2eReplies.at(-1) !== reply) window.__e2eReplies.push(reply);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();
  // Two lines that arrive within one frame are drawn once; the messages tell every line.
  window.__e2eSaid = [];
  await window.__PEBBLO_SHELL__.listen("speech-message", (e) => window.__e2eSaid.push(e.payload.text));
  return true;
"""

# Types an answer into the bubble as React sees typing, then presses Enter.
ANSWER = """
  let input = null;
  for (let i = 0; i < 60 && !(input = document.querySelector('input[placeholder="和我说一句…"]')); i++) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (!input) return false;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setValue.call(input, TEXT);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  await new Promise((resolve) => setTimeout(resolve, 50));
  input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  return true;
"""

SPRITE = """
  const sprite = document.querySelector('[data-testid="pet-sprite"]');
  return sprite ? (sprite.tagName === "IMG" ? sprite.getAttribute("src") : sprite.textContent) : null;
"""

QUICK_BUTTON = """
  const button = [...document.querySelectorAll("button")].find((b) => b.title === TITLE);
  if (!button) return false;
  button.click();
  return true;
"""

# Five one-colour pictures, one per state, stored the way the skin editor stores them.
WRITE_SKINS = """
  const states = {};
  const colours = { default: "#ff0000", happy: "#00ff00", busy: "#0000ff", alert: "#ffff00", sleepy: "#00ffff" };
  for (const [state, colour] of Object.entries(colours)) {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 8;
    const ctx = canvas.getContext("2d");
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, 8, 8);
    states[state] = { type: "static", src: canvas.toDataURL("image/png"), frames: [], frameInterval: 100, fileName: state + ".png" };
  }
  localStorage.setItem("pet-custom-image", JSON.stringify({ version: 2, states }));
  return Object.fromEntries(Object.entries(states).map(([k, v]) => [k, v.src]));
"""

# Counts a 1000 ms interval and a 1000 ms timeout chain armed from its own callbacks.
START_COUNTERS = """
  window.__e2eTicks = { interval: 0, chain: 0 };
  window.__e2eInterval = setInterval(() => window.__e2eTicks.interval++, 1000);
  const link = () => { window.__e2eTicks.chain++; window.__e2eChain = setTimeout(link, 1000); };
  window.__e2eChain = setTimeout(link, 1000);
  return true;
"""

STOP_COUNTERS = """
  clearInterval(window.__e2eInterval);
  clearTimeout(window.__e2eChain);
  return window.__e2eTicks;
"""

# The sprite's emoji drawn with the sprite's own font: a colour glyph has many colours, the
# monochrome smileys of the default sans-serif font one.
EMOJI_COLOURS = """
  const sprite = document.querySelector('[data-testid="pet-sprite"]');
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 60;
  const ctx = canvas.getContext("2d");
  ctx.font = `44px ${getComputedStyle(sprite).fontFamily}`;
  ctx.textBaseline = "top";
  ctx.fillText(sprite.textContent, 4, 4);
  const data = ctx.getImageData(0, 0, 60, 60).data;
  const seen = new Set();
  for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 200) seen.add(`${data[i] >> 5},${data[i + 1] >> 5},${data[i + 2] >> 5}`);
  return seen.size;
"""

OPEN_POMODORO_TAB = """
  const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes("番茄"));
  if (!tab) return false;
  tab.click();
  await new Promise((resolve) => setTimeout(resolve, 100));
  return document.querySelector('[data-testid="pomodoro-panel"]') !== null;
"""


class PetViewCase(ProgramCase):
    def start_pet(self, server: LoopbackChat | None = None, extra: dict | None = None, env: dict | None = None):
        """The program with the onboarding done and the AI on the loopback server."""
        program, ctl = self.launch(onboarded=True, env=env)
        # A window that has just loaded can miss a storage event that comes before its listener.
        time.sleep(2)
        patch = {"onboardingDone": True, **(extra or {})}
        if server is not None:
            patch.update({"aiProvider": "custom", "baseUrl": f"{server.url}/v1", "model": "test-model", "aiApiMode": "chat"})
        # Saved the way the settings page saves: through its store, which other windows hear of.
        self.assertTrue(ctl.eval("settings", f"window.__pebbloKeySync.store.getState().updateSettings({js(patch)}); return true;"))
        for label in ("pet", "speech", "dialog"):
            wait_until(lambda: ctl.eval(label, ONBOARDED), 10, message=f"the {label} window took over the settings")
        wait_until(lambda: ctl.eval("pet", "return document.querySelector('[data-testid=\"pet-view\"]') !== null;"), 5,
                   message="the pet view")
        self.wait_visible(ctl, "pet")
        return program, ctl

    def server(self) -> LoopbackChat:
        server = LoopbackChat(gap=0.3)
        self.addCleanup(server.close)
        return server

    def xdotool(self, *args: str) -> None:
        subprocess.run(["xdotool", *args], env=self.desktop.env(), check=True, timeout=15, capture_output=True)

    # GTK's default double-click time is 400 ms: two clicks on one spot within it are a
    # double-click, which opens the chat instead of asking for a line.
    DOUBLE_CLICK_S = 0.5

    def click_pet(self, ctl) -> None:
        """A press and release on the pet without movement, as a user clicks: a single click,
        however soon after the last."""
        time.sleep(max(0.0, getattr(self, "_last_click", 0.0) + self.DOUBLE_CLICK_S - time.monotonic()))
        self._last_click = time.monotonic()
        pet = ctl.window("pet")
        x, y = pet["x"] + pet["width"] // 2, pet["y"] + pet["height"] // 2 - 10
        self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "1")

    def park_pointer(self) -> None:
        # Without --sync: a pointer already there would never report the move.
        self.xdotool("mousemove", "2", "2")
        time.sleep(0.1)

    def state(self, ctl, label: str) -> dict:
        return ctl.eval(label, STATE)


class TestPetClicks(PetViewCase):
    def test_a_click_shows_the_reply_in_the_bubble_without_taking_the_focus(self):
        server = self.server()
        server.whole.append("“你好呀”")
        program, ctl = self.start_pet(server)
        pet_xid = ctl.window("pet")["xid"]
        wait_until(lambda: self.active_xid() == pet_xid, 5, message="the pet is active")
        self.assertTrue(ctl.eval("speech", WATCH_BUBBLE))
        self.click_pet(ctl)
        self.park_pointer()
        self.wait_visible(ctl, "speech")
        lines = wait_until(lambda: when(ctl.eval("speech", "return window.__e2eLines;"), lambda l: "你好呀" in l), 10,
                           message="the reply in the bubble")
        self.assertEqual(lines[-1], "你好呀")
        self.assertEqual(ctl.eval("speech", "return window.__e2eSaid;"), ["我想一下…", "你好呀"])
        self.assertEqual(self.active_xid(), pet_xid, "the bubble took the focus")
        stats = self.state(ctl, "pet")["petStats"]
        self.assertEqual((stats["affection"], stats["exp"]), (51, 5))

    def test_the_mood_emoji_draws_in_colour(self):
        program, ctl = self.start_pet()
        self.assertGreater(ctl.eval("pet", EMOJI_COLOURS), 3)

    def test_an_ai_failure_is_said_in_the_bubble(self):
        server = self.server()
        server.status = 500
        program, ctl = self.start_pet(server)
        self.assertTrue(ctl.eval("speech", WATCH_BUBBLE))
        self.click_pet(ctl)
        self.park_pointer()
        said = wait_until(lambda: when(ctl.eval("speech", "return window.__e2eSaid;"), lambda l: len(l) >= 2), 20,
                          message="the failure in the bubble")
        self.assertEqual(said[0], "我想一下…")
        self.assertTrue(said[1].startswith("我现在连不上 AI："), said)
        line = "return document.querySelector('[data-testid=\"speech-line\"]')?.textContent;"
        wait_until(lambda: ctl.eval("speech", line) == said[1], 5, message="the failure drawn")

    def test_the_quick_buttons_open_their_windows_and_go_away(self):
        server = self.server()
        program, ctl = self.start_pet(server)
        for title, label in [("打开对话", "dialog"), ("打开待办", "dialog"), ("打开设置", "settings")]:
            with self.subTest(button=title):
                if ctl.window(label)["visible"]:
                    self.assertEqual(self.invoke(ctl, label, "window.hide", {})["settled"], "resolved")
                    self.wait_visible(ctl, label, visible=False)
                self.click_pet(ctl)
                self.park_pointer()
                wait_until(lambda: ctl.eval("pet", QUICK_BUTTON.replace("TITLE", js(title))), 3,
                           message=f"the button {title}")
                self.wait_visible(ctl, label)
        tab = wait_until(lambda: ctl.eval("dialog", "return document.querySelector('[role=\"tab\"][aria-selected=\"true\"]')?.textContent ?? null;"), 5)
        self.assertIn("待办", tab)

        clicked = time.monotonic()
        self.click_pet(ctl)
        self.park_pointer()
        present = "return document.querySelector('button[title=\"打开对话\"]') !== null;"
        self.assertTrue(ctl.eval("pet", present))
        time.sleep(max(0.0, clicked + 4.0 - time.monotonic()))
        self.assertTrue(ctl.eval("pet", present), "still there 4 s after the click")
        wait_until(lambda: not ctl.eval("pet", present), 1.5, message="gone 4.5 s after the click")

    def test_a_double_click_opens_the_chat_and_asks_for_one_line(self):
        server = self.server()
        server.whole.append("“你好呀”")
        program, ctl = self.start_pet(server)
        self.assertFalse(ctl.window("dialog")["visible"])
        self.assertTrue(ctl.eval("speech", WATCH_BUBBLE))
        pet = ctl.window("pet")
        self.xdotool("mousemove", "--sync", str(pet["x"] + pet["width"] // 2), str(pet["y"] + pet["height"] // 2 - 10))
        self.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        self.park_pointer()
        self.wait_visible(ctl, "dialog")
        wait_until(lambda: when(ctl.eval("speech", "return window.__e2eSaid;"), lambda l: "你好呀" in l), 10,
                   message="the first click's reply")
        time.sleep(1.5)  # a second line would have been asked for at once
        self.assertEqual(ctl.eval("speech", "return window.__e2eSaid;"), ["我想一下…", "你好呀"])
        self.assertEqual(len(server.requests), 1, server.requests)
        self.assertEqual(self.state(ctl, "pet")["petStats"]["exp"], 5)

    def test_skins_follow_the_state_and_a_clear_brings_the_emoji_back(self):
        server = self.server()
        server.whole.append("好")
        program, ctl = self.start_pet(server)
        skins = ctl.eval("settings", WRITE_SKINS)
        # Another window's write reaches the pet through the storage event, without a reload.
        ctl.eval("pet", "window.__e2eSamePage = true; return true;")
        wait_until(lambda: ctl.eval("pet", SPRITE) in skins.values(), 5, message="a custom sprite")

        ctl.eval("pet", "window.__pebbloKeySync.store.getState().startPomodoro(); return true;")
        wait_until(lambda: ctl.eval("pet", SPRITE) == skins["busy"], 5, message="the busy image")
        ctl.eval("pet", "window.__pebbloKeySync.store.getState().resetPomodoro(); return true;")
        self.click_pet(ctl)
        self.park_pointer()
        wait_until(lambda: ctl.eval("pet", SPRITE) == skins["alert"], 5, message="the alert image")

        ctl.eval("settings", "localStorage.removeItem('pet-custom-image'); return true;")
        emoji = wait_until(lambda: when(ctl.eval("pet", SPRITE), lambda s: s and not s.startswith("data:")), 5,
                           message="the emoji")
        self.assertIn(emoji, ["🥰", "😄", "😊", "😴"])
        self.assertTrue(ctl.eval("pet", "return window.__e2eSamePage === true;"))


# Skin sets that once emptied the pet window, its reminder runner with it, and the settings window.
UNDRAWABLE_SKINS = {
    "a sequence without frames": {"version": 2, "states": {"default": {"type": "sequence", "fileName": "x"}}},
    "an empty entry": {"version": 2, "states": {"default": {}}},
    "a number as an entry": {"version": 2, "states": {"default": 5}},
}


class TestUndrawableSkins(PetViewCase):
    def test_a_skin_set_no_view_can_draw_shows_the_emoji_and_reminders_go_on(self):
        for name, stored in UNDRAWABLE_SKINS.items():
            with self.subTest(skins=name):
                program = self.new_program()
                with self.running(onboarded=True, program=program) as (_, ctl):
                    ctl.eval("settings", PATCH_STORE.replace("TODOS", "[]"))
                    ctl.eval("settings", f"localStorage.setItem('pet-custom-image', {js(json.dumps(stored))}); return true;")
                    ctl.quit()
                    self.assertEqual(program.wait_exit(10), 0, program.stderr_text())

                # A subtest that fails must not leave this program for the next one's launch to join.
                with self.running(program=program) as (_, ctl):
                    wait_until(lambda: ctl.eval("pet", "return document.querySelector('[data-testid=\"pet-view\"]') !== null;"), 10,
                               message="the pet view")
                    self.assertIn(ctl.eval("pet", SPRITE), ["🥰", "😄", "😊", "😴"])
                    wait_until(lambda: ctl.eval("settings", "return document.querySelector('[data-testid=\"skin-editor\"]')?.textContent ?? null;"),
                               5, message="the settings window's skin editor")
                    calls = NotifyCalls(self.desktop.env())
                    self.addCleanup(calls.stop)
                    [due] = ctl.eval("settings", PATCH_STORE.replace("TODOS", js([["喝水", 20_000]])))
                    got = wait_until(lambda: calls.calls() or None, due / 1000 - time.time() + 5, message="the reminder")
                    calls.stop()
                    self.assertEqual([(c.summary, c.body) for c in got], [(TITLE, "喝水")])
                    self.assertGreaterEqual(got[0].at, due / 1000 - 0.05)
                    self.assertIn(ctl.eval("pet", SPRITE), ["🥰", "😄", "😊", "😴"])


class TestSpeechBubble(PetViewCase):
    def show_line(self, ctl, text: str) -> None:
        self.assertEqual(self.invoke(ctl, "pet", "show_speech_window", {"text": text}),
                         {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "speech")

    def test_a_line_left_alone_hides_after_twelve_seconds_and_a_resting_pointer_keeps_it(self):
        program, ctl = self.start_pet()
        self.park_pointer()
        # From before the call: the page arms its timer once the line has reached it.
        shown = time.monotonic()
        self.show_line(ctl, "你好")
        self.wait_visible(ctl, "speech", visible=False, timeout=15)
        self.assertGreaterEqual(time.monotonic() - shown, 12.0)
        self.assertLess(time.monotonic() - shown, 13.0)

        self.show_line(ctl, "再见")
        bubble = wait_until(lambda: when(ctl.window("speech"), lambda w: (w["width"], w["height"]) == (250, 124)), 5,
                            message="the page's size")
        self.xdotool("mousemove", "--sync", str(bubble["x"] + 40), str(bubble["y"] + 60))
        time.sleep(14)
        self.assertTrue(ctl.window("speech")["visible"])

    def test_a_click_request_is_handed_to_the_dialog(self):
        program, ctl = self.start_pet()
        self.show_line(ctl, "你好")
        self.assertTrue(ctl.eval("speech", ANSWER.replace("TEXT", js("帮我点击一下"))))
        self.wait_visible(ctl, "dialog")
        composer = "return document.querySelector('[data-testid=\"chat-composer\"] textarea')?.value ?? null;"
        wait_until(lambda: ctl.eval("dialog", composer) == "帮我点击一下", 5, message="the text in the composer")
        self.wait_visible(ctl, "speech", visible=False)

    def test_an_answer_streams_into_the_bubble_and_the_conversation(self):
        server = self.server()
        server.replies.append(["你好", "呀，", "我在"])
        program, ctl = self.start_pet(server)
        self.show_line(ctl, "今天怎么样？")
        self.assertTrue(ctl.eval("speech", WATCH_BUBBLE))
        self.assertTrue(ctl.eval("speech", ANSWER.replace("TEXT", js("在吗"))))
        replies = wait_until(lambda: when(ctl.eval("speech", "return window.__e2eReplies;"), lambda r: r[-1:] == ["你好呀，我在"]),
                             15, message="the whole reply")
        self.assertIn("你好", replies)
        messages = wait_until(lambda: when(ctl.eval("dialog", STORED_MESSAGES), lambda m: len(m) == 2), 10,
                              message="both messages stored")
        self.assertEqual(messages, [["user", "在吗"], ["assistant", "你好呀，我在"]])
        shown = "return document.body.innerText;"
        wait_until(lambda: "你好呀，我在" in ctl.eval("dialog", shown) and "在吗" in ctl.eval("dialog", shown), 5,
                   message="the dialog shows the conversation")
        streamed = [r for r in server.requests if r["json"].get("stream")]
        self.assertEqual([m["content"] for m in streamed[0]["json"]["messages"] if m["role"] == "assistant"], ["今天怎么样？"])

    def test_on_a_scaled_display_the_card_keeps_its_size(self):
        program, ctl = self.start_pet(env={"GDK_SCALE": "2"})
        self.assertEqual(ctl.eval("speech", "return window.devicePixelRatio;"), 2)
        self.show_line(ctl, "一二三四五六七八九十")
        wait_until(lambda: when(ctl.window("speech"), lambda w: (w["width"], w["height"]) == (500, 248)), 5,
                   message=f"a 500×248 bubble; now {ctl.window('speech')}")


class TestHiddenTimers(PetViewCase):
    def open_pomodoro(self, ctl) -> None:
        ctl.eval("dialog", "window.__pebbloKeySync.store.getState().updateSettings({ enablePomodoro: true }); return true;")
        self.show_or_skip(ctl, "dialog", "open_dialog_window", {})
        wait_until(lambda: ctl.eval("dialog", OPEN_POMODORO_TAB), 5, message="the pomodoro tab")
        self.assertEqual(self.invoke(ctl, "dialog", "close_dialog_window", {})["settled"], "resolved")
        self.wait_visible(ctl, "dialog", visible=False)

    def set_timer(self, ctl, pomodoro: dict) -> None:
        ctl.eval("dialog", f"window.__pebbloKeySync.store.setState({{ pomodoro: {js(pomodoro)} }}); return true;")

    def test_a_focus_period_finishes_in_the_hidden_dialog_with_one_notification(self):
        program, ctl = self.start_pet()
        self.open_pomodoro(ctl)
        before = self.state(ctl, "dialog")
        calls = NotifyCalls(self.desktop.env())
        self.addCleanup(calls.stop)
        self.set_timer(ctl, {"phase": "focus", "seconds": 2, "round": before["pomodoro"]["round"], "running": True})
        started = time.monotonic()
        after = wait_until(lambda: when(self.state(ctl, "dialog"), lambda s: s["pomodoro"]["phase"] == "break"), 3,
                           message="the break")
        self.assertLess(time.monotonic() - started, 3.0)
        self.assertIn(after["pomodoro"]["seconds"], (299, 300))
        self.assertEqual((after["pomodoro"]["round"], after["pomodoro"]["running"]), (before["pomodoro"]["round"] + 1, True))
        self.assertEqual(after["petStats"]["mood"], 80)
        self.assertEqual(after["petStats"]["exp"], before["petStats"]["exp"] + 30)
        time.sleep(1.5)
        self.assertEqual([(c.summary, c.body) for c in calls.calls()], [("🍅 专注结束！", "休息 5 分钟，继续加油～")])

    def test_hidden_windows_count_in_real_time(self):
        program, ctl = self.start_pet()
        self.open_pomodoro(ctl)
        self.set_timer(ctl, {"phase": "focus", "seconds": 1500, "round": 0, "running": True})
        self.assertEqual(self.invoke(ctl, "pet", "window.hide", {})["settled"], "resolved")
        self.wait_visible(ctl, "pet", visible=False)
        time.sleep(2)  # past the first ticks, where a throttled page is still on time
        start = self.state(ctl, "dialog")["pomodoro"]["seconds"]
        for label in ("dialog", "pet"):
            self.assertTrue(ctl.eval(label, START_COUNTERS))
        time.sleep(20)
        counted = {label: ctl.eval(label, STOP_COUNTERS) for label in ("dialog", "pet")}
        left = self.state(ctl, "dialog")["pomodoro"]["seconds"]
        self.assertLessEqual(abs((start - left) - 20), 1, f"the focus lost {start - left} s in 20 s")
        for label, ticks in counted.items():
            with self.subTest(window=label):
                self.assertLessEqual(abs(ticks["interval"] - 20), 1, ticks)
                self.assertIn(ticks["chain"], (19, 20), ticks)
