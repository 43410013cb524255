"""Text as a new user types it: a Base URL typed key by key on the X server is stored whole,
small talk with a day word sent from the dialog reaches the AI instead of becoming a to-do,
and a memory extracted with an emoji at the cut does not stop the next message."""

from __future__ import annotations

import json
import subprocess

import test_dialog as dialog
from control import js, wait_until
from test_chat_tools import LAST_ASSISTANT
from test_desktop_reach import DesktopReachCase

STORED = "return JSON.parse(localStorage.getItem('pebblo-store')).state;"

FOCUS = """
  const el = document.querySelector(SELECTOR);
  if (!el) return false;
  el.focus();
  return document.activeElement === el;
"""

PRESS = """
  const el = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === NAME);
  if (!el) return false;
  el.click();
  return true;
"""

FILL_COMPOSER = """
  const area = document.querySelector('[data-testid="chat-composer"] textarea');
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, TEXT);
  area.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
"""

BASE_URL_FIELD = 'input[aria-label="Base URL"]'
COMPOSER = '[data-testid="chat-composer"] textarea'


class TestTypedText(DesktopReachCase):
    def type_keys(self, text: str) -> None:
        """Real key events; only for text whose characters the keymap has (see type_message)."""
        subprocess.run(["xdotool", "type", "--delay", "40", text], env=self.desktop.env(), check=True,
                       timeout=60, capture_output=True)

    def press_keys(self, *keys: str) -> None:
        subprocess.run(["xdotool", "key", "--delay", "60", *keys], env=self.desktop.env(), check=True,
                       timeout=10, capture_output=True)

    def focus(self, ctl, label: str, selector: str) -> None:
        self.wait_active(ctl, label)
        wait_until(lambda: ctl.eval(label, FOCUS.replace("SELECTOR", js(selector))), 5, message=f"{selector} focused")

    def open_dialog(self, base_url: str):
        program, ctl = self.launch(onboarded=True)
        self.show_or_skip(ctl, "dialog", "open_dialog_window", {})
        patch = {"aiProvider": "custom", "baseUrl": base_url, "model": "test-model", "aiApiMode": "chat"}
        self.assertTrue(ctl.eval("settings", dialog.USE_SERVER.replace("PATCH", js(patch))))
        wait_until(lambda: ctl.eval("dialog", dialog.PLACEHOLDER) == dialog.CHAT_PLACEHOLDER, 10,
                   message="the dialog took over the settings")
        return program, ctl

    def type_message(self, ctl, text: str) -> str:
        """Puts the text into the composer the way typing does and sends it with a real Enter.
        Chinese text is not typed with xdotool: it lends a keycode to each character missing from
        the keymap and takes it back while the page may still read it, so characters get lost on
        a busy machine."""
        before = len(ctl.eval("dialog", STORED)["messages"])
        self.focus(ctl, "dialog", COMPOSER)
        self.assertTrue(ctl.eval("dialog", FILL_COMPOSER.replace("TEXT", js(text))))
        typed = f"return document.querySelector({js(COMPOSER)}).value;"
        wait_until(lambda: ctl.eval("dialog", typed) == text, 5, message=f"{text} in the composer")
        self.press_keys("Return")
        done = LAST_ASSISTANT.replace("messages.length >= 2", f"messages.length >= {before + 2}")
        return wait_until(lambda: ctl.eval("dialog", done), 15, message=f"the answer to {text}")

    def test_a_base_url_typed_key_by_key_is_stored_whole(self):
        program, ctl = self.launch(onboarded=True)
        self.assertTrue(ctl.eval("settings", dialog.USE_SERVER.replace(
            "PATCH", js({"aiProvider": "custom", "baseUrl": "", "model": "m", "aiApiMode": "chat"}))))
        self.assertEqual(self.invoke(ctl, "pet", "open_settings", {}), {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "settings")
        wait_until(lambda: ctl.eval("settings", PRESS.replace("NAME", js("🤖AI 模型"))), 5, message="the AI page")
        wait_until(lambda: ctl.eval("settings", PRESS.replace("NAME", js("展开"))), 5, message="展开")
        self.focus(ctl, "settings", BASE_URL_FIELD)
        self.type_keys("http://127.0.0.1:18641/v1/")
        shown = f"return document.querySelector({js(BASE_URL_FIELD)}).value;"
        wait_until(lambda: ctl.eval("settings", shown) == "http://127.0.0.1:18641/v1/", 10,
                   message=f"the field shows what was typed; it shows {ctl.eval('settings', shown)!r}")
        self.assertEqual(ctl.eval("settings", STORED)["settings"]["baseUrl"], "http://127.0.0.1:18641/v1")
        self.press_keys("Tab")
        wait_until(lambda: ctl.eval("settings", shown) == "http://127.0.0.1:18641/v1", 5,
                   message="leaving the field shows the stored address")
        settings = ctl.eval("settings", STORED)["settings"]
        active = next(p for p in settings["aiProfiles"] if p["id"] == settings["activeAiProfileId"])
        self.assertEqual((settings["baseUrl"], active["baseUrl"]), ("http://127.0.0.1:18641/v1",) * 2)

    def test_small_talk_with_a_day_word_reaches_the_ai_and_adds_no_todo(self):
        server = dialog.LoopbackChat(gap=0.05)
        self.addCleanup(server.close)
        server.replies.append(["辛苦啦，", "早点休息"])
        program, ctl = self.open_dialog(f"{server.url}/v1")
        self.assertEqual(self.type_message(ctl, "今天有点累"), "辛苦啦，早点休息")
        asked = [json.dumps(r["json"], ensure_ascii=False) for r in server.requests if r["json"].get("stream")]
        self.assertEqual(len(asked), 1)
        self.assertIn("今天有点累", asked[0])
        self.assertEqual(ctl.eval("dialog", STORED)["todos"], [])

    def test_a_memory_cut_at_an_emoji_does_not_stop_the_next_message(self):
        server = dialog.LoopbackChat(gap=0.05)
        self.addCleanup(server.close)
        # The memory keeps 120 characters: the family of seven code points starts at the 120th,
        # and a grapheme is kept whole or not at all.
        content = "字" * 119 + "\U0001F468\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466" + "之后"
        server.replies += [["记下了"], ["第二条回复"]]
        server.whole.append(json.dumps([{"kind": "fact", "content": content, "confidence": 0.9}], ensure_ascii=False))
        program, ctl = self.open_dialog(f"{server.url}/v1")
        self.assertEqual(self.type_message(ctl, "我是一名程序员"), "记下了")
        memories = wait_until(lambda: ctl.eval("dialog", STORED)["memories"] or None, 10, message="the memory stored")
        self.assertEqual([m["content"] for m in memories], ["字" * 119])

        self.assertEqual(self.type_message(ctl, "你好"), "第二条回复")
        streamed = [r for r in server.requests if r["json"].get("stream")]
        self.assertEqual(len(streamed), 2, "the next message reached the server")
        self.assertIn("字" * 119, json.dumps(streamed[1]["json"], ensure_ascii=False))
