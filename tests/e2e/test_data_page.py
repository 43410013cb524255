"""The data and AI model pages of the real settings window, in one run: backups saved through
the save dialog (private, or nothing at all when cancelled), one with the stored key, an
import that the dialog window shows at once, a connection test against a loopback server
whose key reaches every window, and the reset that leaves no key and brings the onboarding
back on the next start."""

from __future__ import annotations

import json
import stat
import time

from case import LABELS
from control import js, wait_until
from test_dialog import LoopbackChat
from test_keys_and_pet import DEFAULT_TARGET, KeyringCase
from test_settings import CURRENT_PAGE, HELPERS, SettingsCase, fill, press

WITH_KEYS_QUESTION = "导出的 JSON 将包含 API Key，适合迁移到自己的设备，但不要分享给别人。确认继续？"
IMPORT_QUESTION = "导入会覆盖当前对话、待办和设置，确认继续？"
RESET_QUESTION = "确认恢复初始状态？\n会清空对话、待办、设置和养成数据，此操作不可撤销。"

BACKUP = {
    "sessions": [{
        "id": "moved-session", "title": "搬家前的对话", "createdAt": 1, "updatedAt": 2,
        "messages": [{"id": "m1", "role": "user", "content": "还记得我吗", "timestamp": 1},
                     {"id": "m2", "role": "assistant", "content": "当然记得", "timestamp": 2}],
    }],
    "todos": [{"id": "t1", "text": "搬家", "done": False, "createdAt": 1}],
}

# Every exported file begins so; the stored state of the pages is compact JSON.
EXPORTED = b'{\n  "sessions": ['

CHOOSE = HELPERS + """
  const menu = document.querySelector(`button[title=${JSON.stringify(MENU)}]`);
  if (!menu) return false;
  if (menu.getAttribute("aria-expanded") !== "true") menu.click();
  await new Promise((r) => setTimeout(r, 0));
  const option = [...document.querySelectorAll("[role=option]")].find((o) => o.textContent.trim() === OPTION);
  if (!option) return false;
  option.click();
  return true;
"""

# Pressed from inside the page the moment each button is drawn, so the export starts while the
# window is still reading its keys.
PRESS_AT_ONCE = HELPERS + """
  for (const name of NAMES) {
    const until = performance.now() + 5000;
    while (!press(name)) {
      if (performance.now() > until) return name;
      await new Promise((r) => setTimeout(r, 0));
    }
  }
  return true;
"""

SESSION_SHOWN = 'return document.querySelector(\'button[title="切换会话"]\')?.textContent ?? null;'
SAVE_BUTTON = 'return [...document.querySelectorAll("button")].map((b) => b.textContent).find((t) => t.includes("保存")) ?? null;'
CONNECTION = 'return document.querySelector("[data-testid=connection-status]")?.textContent ?? null;'


class TestDataAndAiPages(KeyringCase, SettingsCase):
    def exports_under(self, folder) -> list:
        return [p for p in folder.rglob("*") if p.is_file() and p.read_bytes().startswith(EXPORTED)]

    def export(self, ctl, button, target):
        ctl.answer_save_dialog(str(target) if target else None)
        self.act(ctl, "settings", press(button), button)

    def test_backups_import_connection_test_and_reset(self):
        self.forget(DEFAULT_TARGET)
        stored_key = "sk-stored-" + "s" * 16
        self.outside_store(DEFAULT_TARGET, stored_key.encode("utf-16-le"))
        server = LoopbackChat()
        self.addCleanup(server.close)
        server.whole.append("pong")

        program, ctl = self.launch(onboarded=True)
        ctl.answer_questions(True)
        self.open_settings(ctl)

        # With keys, pressed as soon as the page is there: the export waits for the key load.
        with_keys = program.folder / "with-keys.json"
        ctl.answer_save_dialog(str(with_keys))
        ctl.eval("settings", "window.__e2eOld = true; setTimeout(() => location.reload(), 0); return true;")
        wait_until(lambda: ctl.eval("settings", "return window.__e2eOld === undefined;"), 10, message="the reloaded page")
        self.assertIs(ctl.eval("settings", PRESS_AT_ONCE.replace("NAMES", js(["💾数据与更新", "含密钥"]))), True)
        wait_until(lambda: with_keys.exists(), 10, message="the backup with keys")
        document = json.loads(with_keys.read_text())
        self.assertEqual(document["settings"]["apiKey"], stored_key)
        self.assertEqual([p["apiKey"] for p in document["settings"]["aiProfiles"]], [stored_key])
        self.assertEqual(ctl.questions(), [{"window": "settings", "kind": "confirm", "text": WITH_KEYS_QUESTION}])

        everyday = program.folder / "everyday.json"
        self.export(ctl, "导出", everyday)
        wait_until(lambda: everyday.exists(), 10, message="the everyday backup")
        self.assertEqual(stat.S_IMODE(everyday.stat().st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(with_keys.stat().st_mode), 0o600)
        self.assertEqual(list(json.loads(everyday.read_text())),
                         ["sessions", "messages", "todos", "memories", "settings", "petStats", "pomodoro"])
        self.assertNotIn(stored_key, everyday.read_text())
        self.assertEqual(ctl.questions(), [], "the everyday export asks nothing")

        self.assertEqual(sorted(self.exports_under(program.folder)), sorted([everyday, with_keys]),
                         "no other copy stays behind")
        everyday.unlink()
        with_keys.unlink()
        self.export(ctl, "导出", None)
        time.sleep(1.5)
        self.assertEqual(self.exports_under(program.folder), [], "a cancelled export writes nothing anywhere")

        # The import, while the dialog window is open.
        self.show_or_skip(ctl, "dialog", "open_dialog_window", {})
        chosen = program.folder / "moved.json"
        chosen.write_text(json.dumps(BACKUP, ensure_ascii=False))
        ctl.answer_file_chooser([str(chosen)])
        self.act(ctl, "settings", press("导入"), "导入")
        wait_until(lambda: ctl.eval("dialog", SESSION_SHOWN) == "搬家前的对话 · 2", 2,
                   message="the dialog lists the imported conversation")
        wait_until(lambda: ctl.eval("settings", SAVE_BUTTON) == "✓ 已保存", 2, message="the saved tick")
        self.assertEqual(ctl.questions(), [{"window": "settings", "kind": "confirm", "text": IMPORT_QUESTION}])

        # The connection test writes the typed key, and every window reads it.
        typed_key = "sk-typed-" + "t" * 16
        self.act(ctl, "settings", press("🤖AI 模型"), "the AI page")
        self.act(ctl, "settings", CHOOSE.replace("MENU", js("模型服务")).replace("OPTION", js("自定义兼容接口")),
                 "the custom provider")
        self.act(ctl, "settings", fill('input[aria-label="API Key"]', typed_key), "the key field")
        self.act(ctl, "settings", fill('input[aria-label="模型名"]', "test-model"), "the model field")
        self.act(ctl, "settings", press("展开"), "the advanced card")
        self.act(ctl, "settings", fill('input[aria-label="Base URL"]', f"{server.url}/v1"), "the Base URL")
        self.act(ctl, "settings", press("测试"), "测试")
        wait_until(lambda: ctl.eval("settings", CONNECTION) == "连接正常：pong", 10, message="the test passed")
        self.assertEqual([r["path"] for r in server.requests], ["/v1/chat/completions"])
        self.assertEqual(server.requests[0]["headers"].get("Authorization"), f"Bearer {typed_key}")
        self.wait_held(ctl, LABELS, typed_key, timeout=5)
        self.assertEqual(self.outside_lookup(DEFAULT_TARGET).decode("utf-16-le"), typed_key)

        # The reset: no key stays behind, not even after every window has read the reset.
        self.act(ctl, "settings", press("💾数据与更新"), "the data page")
        self.act(ctl, "settings", press("初始化"), "初始化")
        wait_until(lambda: not program.marker.exists(), 5, message="the onboarding marker removed")
        wait_until(lambda: self.outside_lookup(DEFAULT_TARGET) is None, 5, message="the key removed")
        self.assertEqual(wait_until(lambda: ctl.eval("settings", CURRENT_PAGE), 10, message="the reloaded page"),
                         "🏠基础")
        self.assertEqual(ctl.questions(), [{"window": "settings", "kind": "confirm", "text": RESET_QUESTION}])
        time.sleep(5)
        self.assertIsNone(self.outside_lookup(DEFAULT_TARGET), "a window wrote the key back")
        for label in LABELS:
            held = self.held(ctl, label)
            self.assertEqual((held["flat"], held["profiles"]), ("", [["default-ai-profile", ""]]), label)

        ctl.answer_questions(None)
        ctl.quit()
        self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
        ctl.close()
        program.stop()
        program, ctl = self.launch(program=program)
        wait_until(lambda: self.visible_labels(ctl) == ["onboarding"], 10, message="the onboarding on the next start")
