// The first-run flow in Chromium behind a stand-in shell: what "继续" stores and writes to the
// credential store for each key, the persona and colour choices, the hand-over to the pet and
// a key that the window reads only after the setup step opened.
import assert from "node:assert/strict";
import { openWithShell, shellCalls, storedSettings } from "./fakeShell.mjs";
import { loadWithHeldClock } from "./heldClock.mjs";

const keyName = "ai-profile:default-ai-profile:api-key";
const storedKey = "sk-ant-stored-key-0123456789";

const loadOnboarding = (page, url, options = {}) =>
  openWithShell(page, url, "#/onboarding", { ...options, settings: { onboardingDone: false, ...options.settings } });

async function openOnboarding(page, url, options = {}) {
  await loadOnboarding(page, url, options);
  await page.getByTestId("onboarding-view").waitFor();
}

const button = (page, name) => page.getByRole("button", { name, exact: true });
const keyField = (page) => page.getByLabel("AI API Key");
const atStep = (page, key) => page.locator(`[data-step=${key}]`).waitFor();
const credentialCalls = async (page) =>
  (await shellCalls(page)).filter((c) => c.name === "set_secret" || c.name === "delete_secret");

async function toSetup(page) {
  await button(page, "开始配置").click();
  await atStep(page, "config");
}

/** The summary rows of the ready step, as label and value. */
const readyRows = (page) =>
  page.$$eval("dl > div", (rows) => rows.map((row) => [row.querySelector("dt").textContent, row.querySelector("dd").textContent]));

export async function continueChecksTheKeyAndWritesItOnce({ page, url }) {
  const good = `sk-ant-${"a".repeat(14)}`;
  const refused = [`sk-ant-${"a".repeat(13)}`, `SK-ANT-${"a".repeat(14)}`, `sk-${"a".repeat(30)}`];
  const cases = [
    ["", "稍后设置", [{ name: "delete_secret", args: { key: keyName } }]],
    ["   ", "稍后设置", [{ name: "delete_secret", args: { key: keyName } }]],
    [`  ${good}  `, "已填写", [{ name: "set_secret", args: { key: keyName, value: good } }]],
    ...refused.map((key) => [key, null, []]),
  ];
  for (const [typed, keyRow, calls] of cases) {
    const tab = await page.context().newPage();
    await openOnboarding(tab, url, { fresh: true });
    await toSetup(tab);
    await keyField(tab).fill(typed);
    await button(tab, "继续").click();
    if (keyRow) {
      await atStep(tab, "done");
      assert.deepEqual((await readyRows(tab))[2], ["AI Key", keyRow], JSON.stringify(typed));
    } else {
      await tab.getByRole("alert").waitFor();
      assert.equal(await tab.getByRole("alert").textContent(), "API Key 格式看起来不对。也可以先留空，稍后在设置里填写。");
      assert.equal(await keyField(tab).evaluate((el) => getComputedStyle(el).borderColor), "rgb(216, 90, 48)");
      assert.equal(await tab.locator("[data-step=config]").count(), 1);
    }
    assert.deepEqual(await credentialCalls(tab), calls, JSON.stringify(typed));
    if (keyRow === "已填写") {
      assert.equal(await tab.evaluate(() => window.__pebbloKeySync.store.getState().settings.apiKey), good);
    }
    await tab.close();
  }
}

export async function personaAndColourAreStoredOnContinue({ page, url }) {
  await openOnboarding(page, url, { settings: { personality: "custom", themeColor: "#534AB7" } });
  assert.equal(await page.getByRole("img").getAttribute("aria-label"), "当前第 1 步，共 3 步");
  assert.equal(await page.evaluate(() => document.body.style.backgroundColor), "rgb(244, 247, 251)");
  await toSetup(page);
  assert.equal(await page.getByRole("img").getAttribute("aria-label"), "当前第 2 步，共 3 步");
  const checked = () => page.getByRole("radio", { checked: true }).getAttribute("aria-label");
  const pressed = () => page.locator("button[aria-pressed=true]").getAttribute("aria-label");
  assert.equal(await checked(), "活泼可爱");

  await page.getByRole("radio", { name: "温柔知心" }).click();
  assert.equal(await pressed(), "选择主题色 #1D9E75");
  await button(page, "选择主题色 #378ADD").click();
  assert.equal(await checked(), "温柔知心");
  assert.equal(await pressed(), "选择主题色 #378ADD");
  // The dots keep the stored colour until "继续" stores the new one.
  assert.equal(await page.locator("[data-dot]").first().evaluate((el) => el.style.background), "rgb(83, 74, 183)");

  // "返回" stores nothing, and the step starts afresh when entered again.
  const before = JSON.stringify(await storedSettings(page));
  await button(page, "返回").click();
  await atStep(page, "welcome");
  assert.equal(JSON.stringify(await storedSettings(page)), before);
  await toSetup(page);
  assert.equal(await checked(), "活泼可爱");
  await page.getByRole("radio", { name: "温柔知心" }).click();
  await button(page, "选择主题色 #378ADD").click();

  await button(page, "继续").click();
  await atStep(page, "done");
  const stored = await storedSettings(page);
  assert.deepEqual(
    [stored.personality, stored.petName, stored.themeColor, stored.onboardingDone],
    ["gentle", "小柔", "#378ADD", false],
  );
  assert.deepEqual(await readyRows(page), [
    ["Pebblo名称", "小柔"],
    ["人格风格", "温柔知心"],
    ["AI Key", "稍后设置"],
    ["主题色", "#378ADD"],
  ]);
  assert.equal(await page.getByRole("heading", { level: 1 }).textContent(), "小柔 已经准备好了");
}

export async function enteringThePetFinishesOnceAfterTheHandOver({ page, url }) {
  await loadWithHeldClock(page, 10_000, () => loadOnboarding(page, url), () => page.getByTestId("onboarding-view").isVisible());
  await button(page, "开始配置").click();
  await page.clock.runFor(180);
  await atStep(page, "config");
  await button(page, "继续").click();
  await page.waitForFunction(() => window.__shell.calls.some((c) => c.name === "delete_secret"));
  await page.clock.runFor(180);
  await atStep(page, "done");

  await button(page, "进入Pebblo").dblclick({ force: true });
  const finishes = async () => (await shellCalls(page)).filter((c) => c.name === "finish_onboarding").length;
  assert.equal(await page.getByRole("button", { name: "正在启动..." }).isDisabled(), true);
  assert.equal((await storedSettings(page)).onboardingDone, true);
  await page.clock.runFor(259);
  assert.equal(await finishes(), 0);
  await page.clock.runFor(1);
  await page.waitForFunction(() => window.__shell.calls.some((c) => c.name === "finish_onboarding"));
  await page.clock.runFor(2000);
  assert.equal(await finishes(), 1);
  assert.equal(await page.getByRole("button", { name: "正在启动..." }).isDisabled(), true);
}

export async function aKeyReadLateFillsTheFieldUnlessTyped({ page, url }) {
  for (const typed of [null, `sk-ant-typed-${"b".repeat(12)}`]) {
    const tab = await page.context().newPage();
    await openOnboarding(tab, url, { fresh: true, shell: { held: ["get_secret"] } });
    await tab.waitForFunction(() => window.__shell.calls.some((c) => c.name === "get_secret"));
    await toSetup(tab);
    assert.equal(await keyField(tab).inputValue(), "");
    if (typed) await keyField(tab).fill(typed);
    await tab.evaluate((key) => window.__shell.release("get_secret", { reply: key }), storedKey);
    const expected = typed ?? storedKey;
    await tab.waitForFunction((key) => document.querySelector("#onboarding-api-key").value === key, expected);

    await button(tab, "继续").click();
    await atStep(tab, "done");
    assert.deepEqual(await credentialCalls(tab), [{ name: "set_secret", args: { key: keyName, value: expected } }]);
    await tab.close();
  }
}
