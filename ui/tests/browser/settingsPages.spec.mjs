// The agent permission, MCP, tools and memory pages of the settings window in Chromium: what
// each control stores, the caps on added entries, the questions asked before deleting, and
// that nothing on them starts a process or schedules anything.
import assert from "node:assert/strict";
import { openWithShell, shellCalls, storedState, storedSettings } from "./fakeShell.mjs";

async function openPage(page, url, label, options = {}) {
  await openWithShell(page, url, "#/settings", options);
  await page.getByTestId("settings-window").waitFor();
  await page.getByRole("navigation").getByRole("button", { name: label }).click();
  await page.getByRole("heading", { level: 1, name: label }).waitFor();
}

const badge = (page) => page.locator("header [data-badge]");
const card = (page, title) => page.getByRole("region", { name: title });
const colorOf = (locator) => locator.evaluate((el) => getComputedStyle(el).color);
const red = "rgb(217, 75, 53)";
const green = "rgb(37, 132, 90)";

/** Answers the next confirm box and gives its question. */
function answerConfirm(page, accept) {
  return new Promise((resolve) => {
    page.once("dialog", async (dialog) => {
      resolve(dialog.message());
      await (accept ? dialog.accept() : dialog.dismiss());
    });
  });
}

/** Declines every question and keeps what was asked. */
function recordQuestions(page) {
  const asked = [];
  page.on("dialog", async (dialog) => {
    asked.push(dialog.message());
    await dialog.dismiss();
  });
  return asked;
}

// Only the key load of the window and the launch-at-login look-up may reach the shell.
async function assertNothingStarted(page) {
  const allowed = new Set(["get_secret", "set_secret", "delete_secret", "autostart.is_enabled"]);
  const names = (await shellCalls(page)).map((c) => c.name);
  assert.deepEqual(names.filter((name) => !allowed.has(name)), []);
}

export async function agentPageShowsAndStoresTheMode({ page, url }) {
  await openPage(page, url, "Agent 权限", { settings: { desktopControlMode: "full" } });
  const menu = page.getByTitle("桌面控制权限");
  assert.equal(await badge(page).textContent(), "完全访问权限");
  assert.equal(await colorOf(badge(page)), red);
  assert.deepEqual(await menu.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).fontWeight]), [red, "700"]);
  const list = card(page, "权限说明");
  assert.equal(await list.getByRole("button", { pressed: true }).textContent(), "完全访问权限当前AI 可直接使用桌面控制能力。仅建议在完全信任当前任务时开启。");

  await list.getByRole("button", { name: /^每次确认/ }).click();
  assert.equal((await storedSettings(page)).desktopControlMode, "confirm");
  assert.equal(await badge(page).textContent(), "每次确认");
  assert.deepEqual(await menu.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).fontWeight]), ["rgb(26, 26, 46)", "600"]);

  await menu.click();
  await page.getByRole("option", { name: "辅助权限" }).click();
  assert.equal((await storedSettings(page)).desktopControlMode, "assist");
  await assertNothingStarted(page);
}

export async function mcpPageAddsEditsAndDeletesAfterAsking({ page, url }) {
  await openPage(page, url, "MCP");
  const servers = card(page, "MCP 服务");
  assert.equal(await badge(page).textContent(), "0/0 已启用");
  assert.match(await servers.textContent(), /暂无 MCP 服务配置。后续可以从这里接入文件系统、浏览器、本地知识库或第三方工具服务。$/);

  await servers.getByRole("button", { name: "新增" }).click();
  const [added] = (await storedSettings(page)).mcpServers;
  assert.deepEqual({ ...added, id: typeof added.id }, { id: "string", name: "新 MCP 服务", command: "", args: "", status: "disabled" });
  assert.match(added.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(await badge(page).textContent(), "0/1 已启用");
  assert.equal(await servers.getByRole("switch").getAttribute("aria-checked"), "false");
  assert.match(await servers.textContent(), /当前状态：未启用。此处不会直接执行外部命令。$/);

  await servers.getByLabel("命令").fill("npx");
  await servers.getByLabel("参数").fill("-y server ~/文档");
  await servers.getByRole("switch").click();
  const [edited] = (await storedSettings(page)).mcpServers;
  assert.deepEqual([edited.command, edited.args, edited.status], ["npx", "-y server ~/文档", "enabled"]);
  assert.equal(await badge(page).textContent(), "1/1 已启用");

  for (const accept of [false, true]) {
    const question = answerConfirm(page, accept);
    await servers.getByRole("button", { name: "删除" }).click();
    assert.equal(await question, "删除 MCP 服务「新 MCP 服务」？");
    assert.equal((await storedSettings(page)).mcpServers.length, accept ? 0 : 1);
  }
  await assertNothingStarted(page);
}

export async function addingStopsAtTheCaps({ page, url }) {
  const servers = Array.from({ length: 20 }, (_, i) => ({ id: `s${i}`, name: `服务 ${i}`, command: "", args: "", status: "disabled" }));
  const tasks = Array.from({ length: 50 }, (_, i) => ({ id: `t${i}`, name: `任务 ${i}`, schedule: "0 9 * * *", prompt: "", status: "disabled" }));
  const cases = [
    ["MCP", "MCP 服务", "mcpServers", 20, "最多保存 20 个 MCP 服务。"],
    ["工具协议", "自动任务", "cronTasks", 50, "最多保存 50 个自动任务。"],
  ];
  await openWithShell(page, url, "#/settings", { settings: { mcpServers: servers, cronTasks: tasks } });
  for (const [label, title, key, count, notice] of cases) {
    await page.getByRole("navigation").getByRole("button", { name: label }).click();
    await card(page, title).getByRole("button", { name: "新增" }).click();
    assert.equal(await card(page, title).getByRole("status").textContent(), notice);
    assert.equal((await storedSettings(page))[key].length, count);
  }
}

export async function toolsPageTasksAreConfigurationOnly({ page, url }) {
  const asked = recordQuestions(page);
  await openPage(page, url, "工具协议");
  const tasks = card(page, "自动任务");
  assert.match(await tasks.textContent(), /例如每天早上整理待办、晚上总结今天，当前先作为配置入口。暂无自动任务。$/);
  await tasks.getByRole("button", { name: "新增" }).click();
  const [task] = (await storedSettings(page)).cronTasks;
  assert.deepEqual([task.name, task.schedule, task.prompt, task.status], ["每日提醒", "0 9 * * *", "整理今天的待办并提醒我。", "disabled"]);
  assert.equal(await badge(page).textContent(), "0 项已启用");
  assert.deepEqual(
    [await tasks.getByLabel("任务名称").inputValue(), await tasks.getByLabel("计划").inputValue(), await tasks.getByLabel("任务内容").inputValue()],
    ["每日提醒", "0 9 * * *", "整理今天的待办并提醒我。"],
  );

  // The schedule is kept as typed.
  await tasks.getByLabel("计划").fill("每天 9 点");
  await tasks.getByRole("switch").click();
  const [edited] = (await storedSettings(page)).cronTasks;
  assert.deepEqual([edited.schedule, edited.status], ["每天 9 点", "enabled"]);
  assert.equal(await badge(page).textContent(), "1 项已启用");

  await tasks.getByRole("button", { name: "删除" }).click();
  assert.deepEqual((await storedSettings(page)).cronTasks, []);
  assert.deepEqual(asked, [], "deleting a task asks nothing");

  assert.equal(
    await page.getByTestId("tool-list").textContent(),
    "当前已接入工具：todo.add · todo.list · pomodoro.control · memory.add · memory.list · window.open · screenshot.capture · desktop.screen · desktop.mouse · web.search · github.repo。Cron 目前是配置入口，真正执行会接入权限确认和运行时日志。",
  );
  const shortcuts = card(page, "全局快捷键");
  assert.match(await shortcuts.textContent(), /截图并问 AICtrl\+Shift\+A/);
  await assertNothingStarted(page);
}

export async function actionHistoryShowsTheNewestAndClears({ page, url }) {
  const statuses = [
    ["执行失败", red, "speech", "轻量"],
    ["已拒绝：默认权限不允许", red, "dialog", "主对话"],
    ["已执行", green, "dialog", "主对话"],
    ["无结果", green, "speech", "轻量"],
    ["用户取消：不想点", green, "dialog", "主对话"],
  ];
  const at = new Date(2026, 0, 2, 9, 5).getTime();
  const logs = Array.from({ length: 80 }, (_, i) => {
    const [status, , source] = statuses[i % statuses.length];
    return { id: `l${i}`, toolName: "desktop.mouse", status, summary: `第 ${i} 条`, source, timestamp: at - i * 60_000 };
  });
  const asked = recordQuestions(page);
  await openPage(page, url, "工具协议", { state: { agentActionLogs: logs } });
  const history = card(page, "Agent 执行历史");
  const rows = history.locator("[data-action-log]");
  assert.equal(await rows.count(), 8);
  for (const [i, [status, color, , sourceLabel]] of statuses.entries()) {
    const row = rows.nth(i);
    const pill = row.locator("[data-status-pill]");
    assert.equal(await pill.textContent(), status);
    assert.equal(await colorOf(pill), color, status);
    assert.match(await row.textContent(), new RegExp(`${sourceLabel} · 09:0${5 - i}第 ${i} 条$`));
  }

  const clear = history.getByRole("button", { name: "清空" });
  await clear.click();
  assert.deepEqual((await storedState(page)).agentActionLogs, []);
  assert.equal(await clear.isDisabled(), true);
  assert.match(await history.textContent(), /暂无工具执行记录。$/);
  assert.deepEqual(asked, [], "clearing the history asks nothing");
}

const memory = (id, kind, content, confidence) => ({ id, kind, content, confidence, createdAt: 1, updatedAt: new Date(2026, 2, 4, 8, 9, 10).getTime() });

export async function memoryPageShowsKindsAndThePersona({ page, url }) {
  await openPage(page, url, "记忆与人格", {
    settings: { personality: "cute", customPrompt: "你是一只猫。" },
    state: { memories: [memory("a", "fact", "住在南昌", 0.826), memory("b", "goal", "每天跑步", 0.5), memory("c", "fact", "喜欢猫", 1)] },
  });
  assert.equal(await badge(page).textContent(), "3 条记忆");
  assert.deepEqual(await page.getByTestId("memory-kinds").locator("[data-chip]").allTextContents(), [
    "性格 0", "关系 0", "目标 1", "偏好 0", "事实 2", "习惯 0", "备注 0",
  ]);
  const persona = card(page, "人格设定");
  assert.match(await persona.textContent(), /自定义 Prompt选择自定义人格后可编辑完整角色设定未启用$/);
  assert.equal(await persona.getByRole("textbox").count(), 0);

  await page.getByTitle("人格风格").click();
  await page.getByRole("option", { name: "自定义" }).click();
  assert.equal((await storedSettings(page)).personality, "custom");
  const prompt = persona.getByRole("textbox", { name: "自定义 Prompt" });
  assert.deepEqual([await prompt.getAttribute("placeholder"), await prompt.inputValue()], ["你是...", "你是一只猫。"]);
  await prompt.fill("你是一只狗。");
  assert.equal((await storedSettings(page)).customPrompt, "你是一只狗。");

  const list = card(page, "记忆列表");
  assert.match(await list.locator("[data-memory]").first().textContent(), /^事实2026\/3\/4 08:09:10 · 置信度 83%住在南昌删除$/);
}

export async function memoryPageAddsAndRemovesMemories({ page, url }) {
  await openPage(page, url, "记忆与人格");
  const list = card(page, "记忆列表");
  const rows = list.locator("[data-memory]");
  const stored = async () => (await storedState(page)).memories;

  // The same quick persona twice is one memory.
  for (let i = 0; i < 2; i++) await page.getByRole("button", { name: /^像长期陪伴的朋友/ }).click();
  assert.equal((await stored()).length, 1);
  assert.match(await rows.first().textContent(), /^关系.* · 置信度 100%像长期陪伴的朋友删除$/);

  const input = page.getByLabel("记忆内容");
  await input.fill("   ");
  await page.getByRole("button", { name: "添加", exact: true }).click();
  assert.equal((await stored()).length, 1);
  assert.equal(await input.inputValue(), "   ");

  await page.getByTitle("记忆类型").click();
  await page.getByRole("option", { name: "习惯" }).click();
  await input.fill("  晚上十点睡觉  ");
  await page.getByRole("button", { name: "添加", exact: true }).click();
  const added = (await stored()).find((m) => m.content === "晚上十点睡觉");
  assert.deepEqual([added?.kind, added?.confidence], ["habit", 1]);
  assert.equal(await input.inputValue(), "");
  assert.equal(await page.getByTitle("记忆类型").textContent(), "习惯");

  await rows.filter({ hasText: "晚上十点睡觉" }).getByRole("button", { name: "删除" }).click();
  assert.deepEqual((await stored()).map((m) => m.content), ["像长期陪伴的朋友"]);

  for (const accept of [false, true]) {
    const question = answerConfirm(page, accept);
    await page.getByRole("button", { name: "清空记忆" }).click();
    assert.equal(await question, "确认清空所有长期记忆？");
    assert.equal((await stored()).length, accept ? 0 : 1);
  }
  assert.match(await list.textContent(), /还没有长期记忆。多聊几轮后，这里会出现可复用的信息。$/);
  assert.equal(await page.getByRole("button", { name: "清空记忆" }).count(), 0);
}
