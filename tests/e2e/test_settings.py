"""The onboarding and the settings window in the real program: a new user's first run, the
pet window's size and stacking after a restart and after a save, launch at login, and a
setting that reaches another window without a save."""

import os

from case import ProgramCase
from control import js, wait_until
from test_keys_and_pet import KeyringCase
import window_picture

ABOVE = "_NET_WM_STATE_ABOVE"
KEY_TARGET = "pebblo/ai-profile:default-ai-profile:api-key"

# Page helpers: press a button or switch by its text or accessible name, fill a field the way
# typing does (React reads the native value setter), read a switch.
HELPERS = """
  const named = (el) => [el.textContent.trim(), el.getAttribute("aria-label")];
  const find = (selector, name) =>
    [...document.querySelectorAll(selector)].find((el) => named(el).includes(name));
  const press = (name) => {
    const el = find("button", name);
    if (!el || el.disabled) return false;
    el.click();
    return true;
  };
  const fill = (selector, value) => {
    const el = document.querySelector(selector);
    if (!el) return false;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  };
"""


def press(name):
    return HELPERS + f"return press({js(name)});"


def fill(selector, value):
    return HELPERS + f"return fill({js(selector)}, {js(value)});"


SWITCH = HELPERS + """
  const el = find("[role=switch]", NAME);
  if (!el) return null;
  const row = el.closest("div").parentElement;
  return { on: el.getAttribute("aria-checked") === "true", desc: row.textContent };
"""

# The middle of the checked persona card's round mark, in window pixels.
CHECKED_MARK = """
  const mark = document.querySelector('[role=radio][aria-checked=true] span[aria-hidden]:last-child');
  if (!mark) return null;
  const box = mark.getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
"""

# The ready step's summary rows, each as the baselines of its label and its value: an empty
# inline block sits with its bottom edge on the line's baseline. In the program's web view a
# Latin-only value ("A.I.", "#534AB7") takes a Latin font and the Chinese label a CJK one.
SUMMARY_BASELINES = """
  return [...document.querySelectorAll("dl > div")].map((row) =>
    [row.querySelector("dt"), row.querySelector("dd")].map((cell) => {
      const mark = document.createElement("span");
      mark.style.cssText = "display:inline-block;width:0;height:0";
      cell.append(mark);
      const at = mark.getBoundingClientRect().bottom;
      mark.remove();
      return at;
    }));
"""

CURRENT_PAGE = 'return document.querySelector("nav [aria-current=page]")?.textContent ?? null;'


class SettingsCase(ProgramCase):
    def act(self, ctl, window, script, what):
        """Runs a press or fill until the page has what it needs (steps fade in)."""
        wait_until(lambda: ctl.eval(window, script), 5, message=what)

    def open_settings(self, ctl):
        self.assertEqual(self.invoke(ctl, "pet", "open_settings", {}), {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "settings")

    def switch(self, ctl, name):
        return ctl.eval("settings", SWITCH.replace("NAME", js(name)))

    def pet_size(self, ctl):
        pet = ctl.window("pet")
        return pet["width"], pet["height"]

    def wait_pet(self, ctl, size, above):
        xid = ctl.window("pet")["xid"]
        wait_until(lambda: self.pet_size(ctl) == size, 5, message=f"pet {size}; now {self.pet_size(ctl)}")
        wait_until(lambda: (ABOVE in self.net_wm_state(xid)) == above, 5, message=f"pet above is {above}")


class TestNewUser(KeyringCase, SettingsCase):
    def test_a_new_user_goes_from_the_onboarding_to_the_pet(self):
        self.forget(KEY_TARGET)
        key = "sk-ant-" + "k" * 20
        program, ctl = self.launch()
        self.assertEqual(self.visible_labels(ctl), ["onboarding"])
        self.assertEqual(ctl.window("onboarding")["title"], "欢迎使用Pebblo")

        self.act(ctl, "onboarding", press("开始配置"), "开始配置")
        self.act(ctl, "onboarding", HELPERS + 'const c = find("[role=radio]", "温柔知心"); c?.click(); return !!c;',
                 "温柔知心")
        # The checked card's mark has a dot of the card's colour in it, drawn as the program's web
        # view draws it.
        seen: dict = {}

        def dotted():
            centre = ctl.eval("onboarding", CHECKED_MARK)
            if not centre:
                return False
            seen["pixel"] = window_picture.take(self.desktop.display, ctl.window("onboarding")["xid"]).pixel(*centre)
            return all(abs(a - b) <= 8 for a, b in zip(seen["pixel"][:3], (0x1D, 0x9E, 0x75)))
        try:
            wait_until(dotted, 5, interval=0.2, message="the checked mark's dot")
        except AssertionError:
            self.fail(f"the checked persona's mark has no dot of its colour; its middle is {seen.get('pixel')}")
        self.act(ctl, "onboarding", fill("#onboarding-api-key", key), "the key field")
        self.act(ctl, "onboarding", press("继续"), "继续")
        rows = wait_until(lambda: ctl.eval("onboarding", SUMMARY_BASELINES), 5, message="the summary rows")
        self.assertEqual(len(rows), 4)
        for label, value in rows:
            self.assertAlmostEqual(value, label, delta=0.5, msg=f"a summary row off its label's baseline: {rows}")
        self.act(ctl, "onboarding", press("进入Pebblo"), "进入Pebblo")

        wait_until(lambda: not ctl.window("onboarding").get("exists"), 5, message="the onboarding window is gone")
        self.wait_visible(ctl, "pet")
        self.wait_focused(ctl, "pet")
        self.wait_pet(ctl, (160, 200), True)
        self.assertTrue(program.running)
        self.assertEqual(program.marker.read_bytes(), b"1")
        self.assertEqual((self.outside_lookup(KEY_TARGET) or b"").decode("utf-16-le"), key)

        self.open_settings(ctl)
        self.assertEqual(wait_until(lambda: ctl.eval("settings", CURRENT_PAGE), 5, message="a page"), "🏠基础")


STORE = """
  const store = window.__pebbloKeySync.store;
  store.getState().updateSettings(PATCH);
  return true;
"""


class TestPetWindowSettings(SettingsCase):
    def restart_with(self, patch):
        """A program whose stored state has finished the onboarding with `patch`, started again."""
        program, ctl = self.launch(onboarded=True)
        ctl.eval("settings", STORE.replace("PATCH", js({"onboardingDone": True, **patch})))
        wait_until(lambda: ctl.eval("pet", "return window.__pebbloKeySync.store.getState().settings.onboardingDone;"),
                   5, message="the pet window has the stored state")
        ctl.quit()
        self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
        ctl.close()
        program.stop()
        return self.launch(program=program)

    def test_a_restart_takes_the_stored_size_and_stacking_and_a_save_applies_them(self):
        cases = [({"alwaysOnTop": False, "petSize": 200}, (200, 240), False), ({}, (160, 200), True)]
        for patch, size, above in cases:
            with self.subTest(patch=patch):
                program, ctl = self.restart_with(patch)
                self.wait_pet(ctl, size, above)
                if above:
                    continue
                self.open_settings(ctl)
                self.act(ctl, "settings", HELPERS + 'const s = find("[role=switch]", "始终置顶"); s?.click(); return !!s;',
                         "始终置顶")
                self.act(ctl, "settings", press("保存设置"), "保存设置")
                self.wait_pet(ctl, size, True)
                ctl.close()
                program.stop()


class TestLaunchAtLogin(SettingsCase):
    def test_the_switch_adds_and_removes_the_entry_and_shows_a_failure(self):
        program, ctl = self.launch(onboarded=True)
        entry = program.config_home / "autostart" / "com.pebblo.app.desktop"
        self.open_settings(ctl)
        wait_until(lambda: (s := self.switch(ctl, "开机自启动")) and s["desc"].endswith("随系统登录后自动启动"),
                   5, message="the row has the system's answer")
        self.assertFalse(self.switch(ctl, "开机自启动")["on"])

        for on in (True, False):
            with self.subTest(on=on):
                ctl.eval("settings", HELPERS + 'find("[role=switch]", "开机自启动").click(); return null;')
                wait_until(lambda: self.switch(ctl, "开机自启动")["on"] == on, 5, message=f"switch {on}")
                self.assertTrue(self.switch(ctl, "开机自启动")["desc"].endswith("随系统登录后自动启动"))
                self.assertEqual(entry.exists(), on)
                if on:
                    exec_line = next(l for l in entry.read_text().splitlines() if l.startswith("Exec="))
                    program_path = os.path.realpath(program.executable)
                    self.assertEqual(exec_line, f'Exec="{program_path}" --hidden')

        entry.parent.rmdir()
        entry.parent.write_text("not a folder")
        ctl.eval("settings", HELPERS + 'find("[role=switch]", "开机自启动").click(); return null;')
        row = wait_until(lambda: (s := self.switch(ctl, "开机自启动")) and "开启开机启动失败：" in s["desc"] and s,
                         5, message="the failure is shown")
        self.assertIn("开机自启动开启开机启动失败：", row["desc"])
        self.assertFalse(row["on"])


THEME = 'return window.__pebbloKeySync.store.getState().settings.themeColor;'


class TestAcrossWindows(SettingsCase):
    def test_a_colour_reaches_the_dialog_and_the_page_survives_a_close(self):
        program, ctl = self.launch(onboarded=True)
        self.open_settings(ctl)
        self.act(ctl, "settings", press("主题色 #D85A30"), "the swatch")
        wait_until(lambda: ctl.eval("dialog", THEME) == "#D85A30", 2, message="the dialog has the colour")

        self.act(ctl, "settings", press("🔌MCP"), "the MCP page")
        self.wm_close(ctl.window("settings")["xid"])
        self.wait_visible(ctl, "settings", visible=False)
        self.open_settings(ctl)
        self.assertEqual(ctl.eval("settings", CURRENT_PAGE), "🔌MCP")


# A value the serialiser cannot take reaches the store (a hostile import's nesting once did;
# a BigInt fails the same way, at once); the window's writes cannot be stored while it holds
# it. It sits under a key no page draws.
# Every text the save button takes from now on: a tick or a failure lasts two seconds only.
WATCH_SAVE = """
  window.__e2eSaveTexts = [];
  const read = () => {
    const button = [...document.querySelectorAll("button")].find((b) => /保存设置|已保存|未能保存/.test(b.textContent));
    if (button && window.__e2eSaveTexts.at(-1) !== button.textContent) window.__e2eSaveTexts.push(button.textContent);
  };
  new MutationObserver(read).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;
"""
SAVE_OUTCOMES = 'return window.__e2eSaveTexts.filter((t) => t !== "保存设置");'
UNWRITABLE_THEN_TYPE_AND_SAVE = HELPERS + """
  window.__pebbloKeySync.store.getState().updateSettings({ e2eUnwritable: 10n ** 30n });
  return fill(FIELD, "南昌") && press("保存设置");
"""
WRITABLE = "window.__pebbloKeySync.store.getState().updateSettings({ e2eUnwritable: undefined }); return true;"
NOTICE = 'return document.querySelector("[data-testid=storage-problem]")?.textContent ?? null;'
STORED_CITY = 'return JSON.parse(localStorage.getItem("pebblo-store")).state.settings.city;'
CITY_FIELD = 'input[placeholder="例如：南昌"]'


class TestAWriteThatThrows(SettingsCase):
    def test_the_notice_shows_and_the_save_fails_until_a_write_goes_through(self):
        program, ctl = self.launch(onboarded=True)
        self.open_settings(ctl)
        self.act(ctl, "settings", fill(CITY_FIELD, "杭州"), "the city field")
        wait_until(lambda: ctl.eval("settings", STORED_CITY) == "杭州", 5, message="the city stored")

        # In one turn, so that no re-read after another window's write takes the value away first.
        self.assertTrue(ctl.eval("settings", WATCH_SAVE))
        self.assertTrue(ctl.eval("settings", UNWRITABLE_THEN_TYPE_AND_SAVE.replace("FIELD", js(CITY_FIELD)), timeout=30))
        notice = wait_until(lambda: ctl.eval("settings", NOTICE), 5, message="the storage notice")
        self.assertTrue(notice.startswith("本地数据写入失败，最近的更改没有保存：TypeError: "), notice)
        # The save waits for the keyring and the window commands before it shows its outcome.
        outcomes = wait_until(lambda: ctl.eval("settings", SAVE_OUTCOMES), 30, message="the save's outcome")
        self.assertEqual(outcomes[0], "✗ 未能保存")
        self.assertEqual(ctl.eval("settings", STORED_CITY), "杭州")

        # Without that value the window's writes go through: the notice goes and the save ticks.
        self.assertTrue(ctl.eval("settings", WRITABLE))
        self.act(ctl, "settings", fill(CITY_FIELD, "南昌"), "the city field")
        wait_until(lambda: ctl.eval("settings", STORED_CITY) == "南昌", 5, message="the city stored")
        wait_until(lambda: ctl.eval("settings", NOTICE) is None, 5, message="the notice gone")
        self.assertTrue(ctl.eval("settings", WATCH_SAVE))
        self.act(ctl, "settings", press("保存设置"), "保存设置 again")
        outcomes = wait_until(lambda: ctl.eval("settings", SAVE_OUTCOMES), 30, message="the save's outcome")
        self.assertEqual(outcomes[0], "✓ 已保存")
