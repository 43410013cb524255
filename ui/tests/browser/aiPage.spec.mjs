// The AI model page in Chromium behind a stand-in shell: provider changes, models and
// favourites, the budget field, the connection test and the profiles.
import assert from "node:assert/strict";
import { clearCalls, openWithShell, shellCalls, storedSettings } from "./fakeShell.mjs";

const pong = { status: 200, body: JSON.stringify({ choices: [{ message: { role: "assistant", content: "pong" } }] }) };

async function openAi(page, url, { settings = {}, shell = {} } = {}) {
  await openWithShell(page, url, "#/settings", { settings, shell });
  await page.getByTestId("settings-window").waitFor();
  await page.getByRole("button", { name: /AI 模型/ }).click();
  await page.getByText("基础连接").waitFor();
}

async function choose(page, menuTitle, option) {
  await page.locator(`button[title="${menuTitle}"]`).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

const menuText = (page, title) => page.locator(`button[title="${title}"]`).innerText();

export async function aiPageProviderChangesStoreTheirModeAndBase({ page, url }) {
  await openAi(page, url, { settings: { aiProvider: "anthropic" } });
  await choose(page, "模型服务", "DeepSeek");
  assert.equal((await storedSettings(page)).aiApiMode, "chat");
  await choose(page, "模型服务", "OpenAI 兼容");
  let s = await storedSettings(page);
  assert.deepEqual([s.aiProvider, s.aiApiMode, s.baseUrl, s.model], ["openai", "auto", "https://api.openai.com/v1", "gpt-4o-mini"]);
  await page.getByRole("button", { name: "展开" }).click();
  await page.getByLabel("Base URL").waitFor();
  await choose(page, "模型服务", "Claude");
  s = await storedSettings(page);
  assert.equal(s.baseUrl, "");
  assert.equal(await page.getByLabel("Base URL").count(), 0, "Claude has no Base URL row");
  assert.equal(await page.getByText("接口模式", { exact: true }).count(), 0);
  assert.equal(s.aiProfiles.find((p) => p.id === s.activeAiProfileId).name, "默认 Claude", "a named profile keeps its name");

  await page.getByRole("button", { name: "新增", exact: true }).click();
  await choose(page, "模型服务", "Gemini");
  s = await storedSettings(page);
  const active = s.aiProfiles.find((p) => p.id === s.activeAiProfileId);
  assert.equal(active.name, "Gemini", "a new profile takes the provider's label");
}

export async function aiPageModelsFavouritesAndBudget({ page, url }) {
  await openAi(page, url, { settings: { aiProvider: "openai", model: "my-own-model", favoriteModels: [] } });
  assert.equal(await menuText(page, "模型"), "my-own-model", "the current model is always a choice");
  await page.getByRole("button", { name: "保存", exact: true }).click();
  assert.deepEqual((await storedSettings(page)).favoriteModels, ["my-own-model"]);
  await page.getByRole("button", { name: "已存", exact: true }).waitFor();
  await page.getByLabel("模型名").fill("");
  assert.equal(await menuText(page, "模型"), "自定义模型");

  const budget = page.getByLabel("上下文预算", { exact: true });
  await budget.fill("");
  await budget.pressSequentially("8000");
  assert.equal((await storedSettings(page)).contextTokenBudget, 8000);
  assert.equal(await budget.inputValue(), "8000");
  await budget.fill("5000");
  assert.equal(await menuText(page, "上下文预算"), "自定义");
  await budget.fill("200000");
  assert.equal((await storedSettings(page)).contextTokenBudget, 128000);
  await budget.fill("");
  assert.equal((await storedSettings(page)).contextTokenBudget, 500);
  await page.getByLabel("API Key").click();
  assert.equal(await budget.inputValue(), "500");
}

export async function aiPageConnectionTestWritesKeysFirstAndBroadcastsOnlyOnSuccess({ page, url }) {
  await openAi(page, url, {
    settings: { aiProvider: "custom", baseUrl: "http://127.0.0.1:9/v1", model: "m" },
    shell: { replies: { ai_http_post: pong }, held: ["ai_http_post"] },
  });
  await page.getByLabel("API Key").fill(" sk-typed ");
  await clearCalls(page);
  await page.getByRole("button", { name: "测试", exact: true }).click();
  const busy = page.getByRole("button", { name: "测试中…" });
  assert.equal(await busy.isDisabled(), true);
  await page.getByText("正在测试连接…").waitFor();
  await page.evaluate(() => window.__shell.release("ai_http_post"));
  await page.getByText("连接正常：pong").waitFor();
  const names = (await shellCalls(page)).map((c) => c.name);
  assert.deepEqual(names.slice(0, 3), ["set_secret", "ai_http_post", "emit_store_updated"]);
  const written = (await shellCalls(page)).find((c) => c.name === "set_secret");
  assert.equal(written.args.value, " sk-typed ", "the key is stored as typed");

  await clearCalls(page);
  await page.evaluate(() => window.__shell.setReject("ai_http_post", "网络请求失败：x"));
  await page.getByRole("button", { name: "测试", exact: true }).click();
  const status = page.getByTestId("connection-status");
  await page.waitForFunction(() => !document.body.innerText.includes("正在测试连接"));
  assert.equal(await status.evaluate((e) => getComputedStyle(e).color), "rgb(231, 76, 60)");
  assert.ok(!(await shellCalls(page)).some((c) => c.name === "emit_store_updated"), "no broadcast after a failure");
}

export async function aiPageProfilesAskBeforeDeleting({ page, url }) {
  await openAi(page, url);
  await page.getByRole("button", { name: "展开" }).click();
  const remove = page.getByRole("button", { name: "删除", exact: true });
  assert.equal(await remove.isDisabled(), true);
  await page.getByRole("button", { name: "新增", exact: true }).click();
  const asked = [];
  page.on("dialog", async (d) => {
    asked.push(d.message());
    await (asked.length === 1 ? d.dismiss() : d.accept());
  });
  await remove.click();
  assert.equal((await storedSettings(page)).aiProfiles.length, 2);
  await remove.click();
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("pebblo-store")).state.settings.aiProfiles.length === 1);
  assert.deepEqual(asked, ["删除当前 AI 配置档案？", "删除当前 AI 配置档案？"]);
}

export async function aiPageBaseUrlAndModelTypedKeyByKeyKeepTheirCharacters({ page, url }) {
  await openAi(page, url, { settings: { aiProvider: "custom", baseUrl: "", model: "", aiApiMode: "chat" } });
  await page.getByRole("button", { name: "展开" }).click();
  const base = page.getByLabel("Base URL");
  await base.pressSequentially("http://127.0.0.1:18641/v1/");
  assert.equal(await base.inputValue(), "http://127.0.0.1:18641/v1/", "the field shows what is typed");
  assert.equal((await storedSettings(page)).baseUrl, "http://127.0.0.1:18641/v1", "the store keeps its trailing-slash rule");
  const model = page.getByLabel("模型名");
  await model.pressSequentially("my model ");
  assert.equal(await model.inputValue(), "my model ");
  await page.getByLabel("API Key").click();
  assert.equal(await base.inputValue(), "http://127.0.0.1:18641/v1", "leaving the field shows the stored value");
  assert.equal(await model.inputValue(), "my model");
  const s = await storedSettings(page);
  assert.deepEqual([s.baseUrl, s.model], ["http://127.0.0.1:18641/v1", "my model"]);
  const active = s.aiProfiles.find((p) => p.id === s.activeAiProfileId);
  assert.deepEqual([active.baseUrl, active.model], ["http://127.0.0.1:18641/v1", "my model"]);
}
