// The settings window in Chromium behind a stand-in shell: the save and its order of calls,
// the saved tick, the navigation and the basic page with its launch-at-login row.
import assert from "node:assert/strict";
import { clearCalls, openWithShell, shellCalls, storedSettings } from "./fakeShell.mjs";
import { loadWithHeldClock } from "./heldClock.mjs";

const storedKey = "sk-ant-stored-key-0123456789";
const profile = (id, name) => ({ id, name, aiProvider: "anthropic", apiKey: "", baseUrl: "", model: "m", favoriteModels: [], aiApiMode: "auto" });

async function openSettings(page, url, options = {}) {
  await openWithShell(page, url, "#/settings", options);
  await page.getByTestId("settings-window").waitFor();
}

/** Waits for the key load every window runs at start, then forgets its calls. */
async function afterKeyLoad(page, profiles) {
  await page.waitForFunction(
    (n) => window.__shell.calls.filter((c) => c.name === "get_secret").length === n,
    profiles,
  );
  await page.waitForFunction((key) => window.__pebbloKeySync.store.getState().settings.apiKey === key, storedKey);
  await clearCalls(page);
}

const saveButton = (page) => page.getByRole("button", { name: /保存设置|已保存/ });

/** The calls of one save, up to its broadcast. */
async function save(page) {
  await saveButton(page).click();
  await page.waitForFunction(() => window.__shell.calls.some((c) => c.name === "emit_store_updated"));
  const calls = await shellCalls(page);
  return calls.slice(0, calls.findIndex((c) => c.name === "emit_store_updated") + 1);
}

export async function saveDeletesRemovedKeysThenWritesAndAppliesInOrder({ page, url }) {
  await openSettings(page, url, {
    settings: {
      alwaysOnTop: false,
      petSize: 120,
      aiProfiles: [profile("default-ai-profile", "默认"), profile("second", "第二")],
      activeAiProfileId: "default-ai-profile",
    },
    shell: { replies: { get_secret: storedKey } },
  });
  await afterKeyLoad(page, 2);
  await page.evaluate(() => window.__pebbloKeySync.store.getState().removeAiProfile("second"));

  assert.deepEqual(await save(page), [
    { name: "delete_secret", args: { key: "ai-profile:second:api-key" } },
    { name: "set_secret", args: { key: "ai-profile:default-ai-profile:api-key", value: storedKey } },
    { name: "set_always_on_top", args: { onTop: false } },
    { name: "resize_pet", args: { size: 120 } },
    { name: "emit_store_updated", args: {} },
  ]);
}

export async function saveStopsAtTheFirstFailureAndStillBroadcasts({ page, url }) {
  const cases = [
    [{ rejects: { set_always_on_top: "窗口不存在" } }, 100, ["set_secret", "set_always_on_top", "emit_store_updated"]],
    [{ rejects: { set_secret: "写入系统凭据失败：x" } }, 100, ["set_secret", "emit_store_updated"]],
    [{}, 105.5, ["set_secret", "set_always_on_top", "resize_pet", "emit_store_updated"]],
  ];
  for (const [failures, petSize, names] of cases) {
    const tab = await page.context().newPage();
    await openSettings(tab, url, { fresh: true, settings: { petSize }, shell: { replies: { get_secret: storedKey } } });
    await afterKeyLoad(tab, 1);
    await tab.evaluate((rejects) => {
      for (const [name, error] of Object.entries(rejects)) window.__shell.setReject(name, error);
    }, failures.rejects ?? {});
    const calls = await save(tab);
    assert.deepEqual(calls.map((c) => c.name), names, JSON.stringify(failures));
    const resize = calls.find((c) => c.name === "resize_pet");
    if (resize) assert.deepEqual(resize.args, { size: Math.round(petSize) });
    await tab.getByRole("button", { name: "✓ 已保存" }).waitFor();
    await tab.close();
  }
}

export async function savedTickShowsForTwoSeconds({ page, url }) {
  // The page's time moves only when the test moves it.
  await loadWithHeldClock(page, 10_000, () => openWithShell(page, url, "#/settings"), () => page.getByTestId("settings-window").isVisible());
  const button = saveButton(page);
  // The colour the button is given; the computed one is mid-animation for 0.3 s.
  const look = () => button.evaluate((el) => [el.textContent, el.style.backgroundColor]);
  assert.deepEqual(await look(), ["保存设置", "rgb(83, 74, 183)"]);

  await button.click();
  await page.getByRole("button", { name: "✓ 已保存" }).waitFor();
  assert.deepEqual(await look(), ["✓ 已保存", "rgb(29, 158, 117)"]);
  await page.clock.runFor(1999);
  assert.equal((await look())[0], "✓ 已保存");
  await page.clock.runFor(1);
  await page.getByRole("button", { name: "保存设置" }).waitFor();
}

export async function navigationKeepsThePageAndFreshensItsState({ page, url }) {
  await openSettings(page, url);
  const nav = page.getByRole("navigation");
  const labels = await nav.getByRole("button").allTextContents();
  assert.deepEqual(labels, ["🏠基础", "🤖AI 模型", "🛡️Agent 权限", "🧩Skill", "🔌MCP", "🧠记忆与人格", "⌘工具协议", "💾数据与更新"]);
  assert.equal(await nav.locator("[aria-current=page]").textContent(), "🏠基础");

  const before = JSON.stringify(await storedSettings(page));
  for (const label of ["AI 模型", "Skill", "数据与更新", "基础"]) {
    await nav.getByRole("button", { name: label }).click();
    await page.getByRole("heading", { level: 1, name: label }).waitFor();
  }
  assert.equal(JSON.stringify(await storedSettings(page)), before, "switching pages stores nothing");
}

const badgeText = (page) => page.locator("header [data-badge]").textContent();

export async function eachPageOpensAtItsTop({ page, url }) {
  await page.setViewportSize({ width: 680, height: 420 });
  await openSettings(page, url);
  const box = page.getByTestId("settings-page");
  const nav = page.getByRole("navigation");
  for (const [from, to] of [["AI 模型", "基础"], ["Skill", "AI 模型"], ["数据与更新", "数据与更新"]]) {
    await nav.getByRole("button", { name: from }).click();
    await page.getByRole("heading", { level: 1, name: from }).waitFor();
    const end = await box.evaluate((el) => {
      el.scrollTop = el.scrollHeight;
      return el.scrollTop;
    });
    assert.ok(end > 100, `${from} is long enough to scroll: ${end}`);
    await nav.getByRole("button", { name: to }).click();
    await page.getByRole("heading", { level: 1, name: to }).waitFor();
    // Choosing the page already shown keeps its place.
    assert.equal(await box.evaluate((el) => el.scrollTop), from === to ? end : 0, `${from} → ${to}`);
  }
}

export async function basicPageStoresEachControlAsItChanges({ page, url }) {
  await openSettings(page, url);
  assert.equal(await badgeText(page), "100px · 4/5 功能");

  const toggle = (name) => page.getByRole("switch", { name }).click();
  const step = (name) => page.getByRole("slider", { name }).press("ArrowRight");
  const cases = [
    [() => toggle("始终置顶"), { alwaysOnTop: false }],
    [() => toggle("时间"), { enableWeather: false }],
    [() => toggle("待办事项"), { enableTodo: false }],
    [() => toggle("系统通知"), { enableNotification: false }],
    [() => toggle("番茄钟"), { enablePomodoro: true }],
    [() => toggle("养成系统"), { enablePetSystem: false }],
    [() => step("形象大小"), { petSize: 110 }],
    [() => step("窗口透明度"), { opacity: 90 }],
    [() => page.getByRole("button", { name: "主题色 #D85A30" }).click(), { themeColor: "#D85A30" }],
    [() => page.getByRole("textbox", { name: "所在城市" }).fill("南昌"), { city: "南昌" }],
  ];
  for (const [act, expected] of cases) {
    await act();
    const stored = await storedSettings(page);
    const [key] = Object.keys(expected);
    assert.deepEqual({ [key]: stored[key] }, expected);
  }
  assert.equal(await badgeText(page), "110px · 1/5 功能");
}

export async function basicPageShowsTheSmallestPetSize({ page, url }) {
  await openSettings(page, url, { settings: { petSize: 60 } });
  assert.equal(await badgeText(page), "60px · 4/5 功能");
  const row = page.getByRole("region", { name: "显示效果" });
  assert.match(await row.textContent(), /形象大小Pebblo显示尺寸60px/);
}

const loginRow = (page) => page.getByRole("region", { name: "启动行为" });
const loginSwitch = (page) => page.getByRole("switch", { name: "开机自启动" });
const loginHead = "启动行为桌面应用专属设置，浏览器开发预览中不可用。开机自启动";

async function loginRowReads(page, description, on) {
  await page.waitForFunction(
    ([text, head]) => document.querySelector("section[aria-label=启动行为]")?.textContent === head + text,
    [description, loginHead],
  );
  assert.equal(await loginSwitch(page).getAttribute("aria-checked"), String(on));
}

const autostartCalls = async (page) =>
  (await shellCalls(page)).map((c) => c.name).filter((name) => name.startsWith("autostart."));

export async function launchAtLoginOutsideTheShell({ page, url }) {
  await openSettings(page, url, { shell: false });
  await loginRowReads(page, "仅桌面应用内可用", false);
  await loginSwitch(page).click();
  await loginRowReads(page, "仅桌面应用内可用", false);
}

export async function launchAtLoginShowsOnlyTheSystemsAnswers({ page, url }) {
  await openSettings(page, url, { shell: { replies: { "autostart.is_enabled": true } } });
  await loginRowReads(page, "随系统登录后自动启动", true);
  assert.deepEqual(await autostartCalls(page), ["autostart.is_enabled"]);

  // Off, while the system is slow to answer: one call, the row busy and dimmed.
  await page.evaluate(() => window.__shell.hold("autostart.disable"));
  await loginSwitch(page).click();
  await loginRowReads(page, "正在更新系统启动项...", true);
  assert.equal(await loginSwitch(page).evaluate((el) => getComputedStyle(el).opacity), "0.55");
  await loginSwitch(page).click({ force: true });
  assert.deepEqual(await autostartCalls(page), ["autostart.is_enabled", "autostart.disable"]);
  await page.evaluate(() => window.__shell.setReply("autostart.is_enabled", false));
  await page.evaluate(() => window.__shell.release("autostart.disable"));
  await loginRowReads(page, "随系统登录后自动启动", false);
  assert.deepEqual(await autostartCalls(page), ["autostart.is_enabled", "autostart.disable", "autostart.is_enabled"]);

  // A refusal is shown, and the switch keeps the last answer.
  await page.evaluate(() => window.__shell.setReject("autostart.enable", "开启开机启动失败：x"));
  await loginSwitch(page).click();
  await loginRowReads(page, "开启开机启动失败：x", false);
}

export async function launchAtLoginDropsAnAnswerForAPageThatWentAway({ page, url }) {
  await openSettings(page, url, { shell: { held: ["autostart.is_enabled"] } });
  await page.waitForFunction(() => window.__shell.calls.some((c) => c.name === "autostart.is_enabled"));
  await page.getByRole("navigation").getByRole("button", { name: "MCP" }).click();
  await page.evaluate(() => window.__shell.release("autostart.is_enabled", { error: "读取开机启动状态失败：x" }));
  await page.evaluate(() => window.__shell.setReply("autostart.is_enabled", true));
  await page.getByRole("navigation").getByRole("button", { name: "基础" }).click();
  // Asked afresh, and only this answer is shown.
  await loginRowReads(page, "随系统登录后自动启动", true);
  assert.equal((await autostartCalls(page)).length, 2);
}

export async function noPageNamesASystemTheProgramIsNotRunningOn({ page, url }) {
  await openSettings(page, url, { settings: { aiProvider: "openai" } });
  const seen = [];
  for (const label of ["基础", "AI 模型", "Agent 权限", "Skill", "MCP", "记忆与人格", "工具协议", "数据与更新"]) {
    await page.getByRole("navigation").getByRole("button", { name: label }).click();
    const expand = page.getByRole("button", { name: "展开", exact: true });
    if (await expand.count()) await expand.click();
    seen.push([label, await page.getByTestId("settings-window").innerText()]);
  }
  const basic = seen[0][1];
  for (const text of ["随系统登录后自动启动", "到期任务推送系统通知"]) assert.ok(basic.includes(text), text);
  assert.ok(seen[1][1].includes("保存后写入系统密钥环"));
  assert.deepEqual(seen.filter(([, text]) => /Windows/i.test(text)).map(([label]) => label), []);
}

export async function settingRowsStayReadableDownToANarrowWindow({ page, url }) {
  await openSettings(page, url, { settings: { aiProvider: "openai", model: "gpt-4o-mini" } });
  const rows = () =>
    page.$$eval("[data-setting-row]", (all) =>
      all.map((row) => {
        const [label, control] = [...row.children].map((el) => el.getBoundingClientRect());
        const title = row.firstElementChild.firstElementChild;
        const frame = row.getBoundingClientRect();
        return {
          name: title.textContent,
          titleLines: (() => {
            const range = document.createRange();
            range.selectNodeContents(title);
            return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
          })(),
          below: control.top >= label.bottom - 1,
          inside: control.right <= frame.right - 13.5,
        };
      }),
    );
  // 680 is the window's own width; the window may be made narrower.
  for (const width of [680, 460]) {
    await page.setViewportSize({ width, height: 560 });
    for (const label of ["基础", "AI 模型", "Agent 权限", "工具协议", "数据与更新"]) {
      await page.getByRole("navigation").getByRole("button", { name: label }).click();
      const seen = await rows();
      const where = `${label} at ${width}: ${JSON.stringify(seen)}`;
      assert.ok(seen.length > 0, where);
      for (const row of seen) {
        assert.ok(row.inside, `a control past its row, ${where}`);
        // Every title is a few words: squeezed beside a control, it breaks a character a line.
        assert.equal(row.titleLines, 1, `a squeezed label, ${where}`);
        if (width === 680) assert.equal(row.below, false, `a row broken at the window's own width, ${where}`);
      }
    }
  }
}
