"""Records no window can draw, brought in through "导入" and straight into web storage: every
window still draws its view, before and after a restart; a backup the store could not write
is refused without changing anything; a stored to-do list of 50,000 nested lists does not stop
the next to-do from being stored."""

from __future__ import annotations

import json

from case import LABELS
from control import js, wait_until
from test_settings import HELPERS, SettingsCase, press

IMPORT_QUESTION = "导入会覆盖当前对话、待办和设置，确认继续？"
SAVE_BUTTON = 'return [...document.querySelectorAll("button")].map((b) => b.textContent).find((t) => t.includes("保存")) ?? null;'
STORED = 'return localStorage.getItem("pebblo-store");'

DRAWN = """
  return {
    view: document.documentElement.dataset.view ?? null,
    failed: document.querySelector('[data-testid="view-failed"]')?.textContent ?? null,
  };
"""

# A tab of the dialog by its caption, then what it shows.
OPEN_TAB = """
  const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes(CAPTION));
  if (!tab) return null;
  tab.click();
  await new Promise((resolve) => setTimeout(resolve, 100));
  if (document.querySelector('[data-testid="view-failed"]')) return "failed";
  return document.querySelector(SHOWN) !== null;
"""

ADVANCED_SHOWN = HELPERS + """
  if (document.querySelector('[data-testid="view-failed"]')) return "failed";
  return document.body.textContent.includes("配置档案") && find("button", "收起") !== undefined;
"""

ADD_IN_PANEL = """
  const field = document.querySelector('input[placeholder^="添加待办"]');
  if (!field) return null;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, TEXT);
  field.dispatchEvent(new Event("input", { bubbles: true }));
  await new Promise((resolve) => setTimeout(resolve, 50));
  document.querySelector('button[aria-label="添加待办"]').click();
  await new Promise((resolve) => setTimeout(resolve, 50));
  return JSON.parse(localStorage.getItem("pebblo-store")).state.todos.map((t) => t.text);
"""

NESTED = "[" * 200_000 + "]" * 200_000

FILES = [
    ("time.json", json.dumps({"sessions": [{
        "id": "bad-time", "title": "坏时间", "createdAt": 1, "updatedAt": 1,
        "messages": [{"role": "user", "content": "hello", "timestamp": 9e15},
                     {"role": "assistant", "content": "hi", "timestamp": 1e300}],
    }]})),
    ("key.json", json.dumps({"settings": {
        "aiProvider": "openai", "apiKey": 12345,
        "aiProfiles": [{"id": "p1", "name": "坏钥匙", "aiProvider": "openai", "apiKey": {"k": 1}},
                       {"id": "p2", "name": "数字", "aiProvider": "openai", "apiKey": 12345}],
    }}, ensure_ascii=False)),
    ("phase.json", json.dumps({"pomodoro": {"phase": "__proto__", "seconds": 100, "running": True},
                               "settings": {"enablePomodoro": True}})),
]
DEEP = '{"settings":{"nested":' + NESTED + '},"todos":[{"id":"n","text":"深","done":false,"createdAt":2}]}'


class TestHostileRecords(SettingsCase):
    def every_window_draws(self, ctl):
        for label in LABELS:
            drawn = wait_until(lambda: ctl.eval(label, DRAWN), 5, message=f"{label} answers")
            self.assertEqual(drawn, {"view": label, "failed": None}, label)
        for caption, shown in [("待办", '[data-testid="todo-panel"]'), ("番茄", '[data-testid="pomodoro-panel"], button'),
                               ("对话", "textarea")]:
            script = OPEN_TAB.replace("CAPTION", js(caption)).replace("SHOWN", js(shown))
            self.assertIs(wait_until(lambda: ctl.eval("dialog", script), 5, message=f"the {caption} tab"), True, caption)
        self.open_settings(ctl)
        self.act(ctl, "settings", press("🤖AI 模型"), "the AI page")
        self.act(ctl, "settings", press("展开"), "展开")
        self.assertIs(wait_until(lambda: ctl.eval("settings", ADVANCED_SHOWN), 5, message="the advanced card"), True)
        self.assertEqual(ctl.eval("settings", DRAWN), {"view": "settings", "failed": None})

    def restart(self, program, ctl):
        ctl.answer_questions(None)
        ctl.quit()
        self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
        ctl.close()
        program.stop()
        return self.launch(program=program)

    def import_file(self, ctl, program, name, text):
        chosen = program.folder / name
        chosen.write_text(text)
        ctl.answer_questions(True)
        self.open_settings(ctl)
        self.act(ctl, "settings", press("💾数据与更新"), "the data page")
        ctl.answer_file_chooser([str(chosen)])
        self.act(ctl, "settings", press("导入"), "导入")

    def test_imported_records_no_view_could_draw_leave_every_window_drawn(self):
        program, ctl = self.launch(onboarded=True)
        for name, text in FILES:
            with self.subTest(name):
                self.import_file(ctl, program, name, text)
                wait_until(lambda: ctl.eval("settings", SAVE_BUTTON) == "✓ 已保存", 5, message="the saved tick")
                self.assertEqual(ctl.questions(), [{"window": "settings", "kind": "confirm", "text": IMPORT_QUESTION}])
                self.every_window_draws(ctl)
                program, ctl = self.restart(program, ctl)
                self.every_window_draws(ctl)

        before = ctl.eval("settings", STORED)
        self.import_file(ctl, program, "deep.json", DEEP)
        asked = wait_until(lambda: ctl.questions(), 10, message="the refusal")
        self.assertEqual(len(asked), 1, asked)
        self.assertEqual(asked[0]["kind"], "alert")
        self.assertTrue(asked[0]["text"].startswith("导入失败："), asked[0]["text"])
        for label in LABELS:
            self.assertEqual(ctl.eval(label, STORED), before, label)
        self.assertNotIn("深", json.dumps(ctl.eval("settings", "return window.__pebbloKeySync.store.getState().todos;"),
                                          ensure_ascii=False))
        self.every_window_draws(ctl)
        program, ctl = self.restart(program, ctl)
        self.assertEqual(ctl.eval("settings", STORED), before)
        self.every_window_draws(ctl)

    def test_a_stored_to_do_list_of_nested_lists_lets_the_next_to_do_be_stored(self):
        program, ctl = self.launch(onboarded=True)
        nested = "[" * 50_000 + "]" * 50_000
        raw = '{"state":{"todos":[' + nested + '],"settings":{"onboardingDone":true}},"version":6}'
        self.assertIs(ctl.eval("pet", f"localStorage.setItem('pebblo-store', {js(raw)}); return true;"), True)
        program, ctl = self.restart(program, ctl)
        self.every_window_draws(ctl)
        to_dos = OPEN_TAB.replace("CAPTION", js("待办")).replace("SHOWN", js('[data-testid="todo-panel"]'))
        self.assertIs(wait_until(lambda: ctl.eval("dialog", to_dos), 5, message="the to-do tab"), True)
        texts = wait_until(lambda: ctl.eval("dialog", ADD_IN_PANEL.replace("TEXT", js("交报告"))), 5,
                           message="the to-do added in the panel")
        self.assertEqual(texts, ["交报告"])
        for label in LABELS:
            wait_until(lambda: ctl.eval(label, "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);")
                       == ["交报告"], 5, message=f"{label} shows the to-do")
        program, ctl = self.restart(program, ctl)
        self.assertEqual(json.loads(ctl.eval("dialog", STORED))["state"]["todos"][0]["text"], "交报告")
