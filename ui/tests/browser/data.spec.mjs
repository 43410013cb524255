// The data page in Chromium behind a stand-in shell: exports and their file names, imports
// with their questions and failures, the clean-up questions, the tiles and the footer.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { clearCalls, openWithShell, shellCalls, storedState } from "./fakeShell.mjs";

const heldKey = "sk-A-held-key-0123456789";

async function openData(page, url, options = {}) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setTimezoneOverride", { timezoneId: "Asia/Shanghai" });
  await page.clock.install({ time: new Date("2025-05-14T23:30:00Z") });
  await openWithShell(page, url, "#/settings", {
    ...options,
    shell: { replies: { get_secret: heldKey, "app.version": "9.9.9", ...(options.replies ?? {}) } },
  });
  await page.getByTestId("settings-window").waitFor();
  await page.waitForFunction((key) => window.__pebbloKeySync?.store.getState().settings.apiKey === key, heldKey);
  await page.getByRole("button", { name: /数据与更新/ }).click();
  await page.getByText("备份与迁移").waitFor();
  await clearCalls(page);
}

/**
 * Answers every question with `accept`, keeping their texts; `until(n)` waits until `n` have
 * been answered (the page reads a file at its own pace, so no amount of time is enough).
 */
function answerQuestions(page, accept) {
  const asked = [];
  const waiting = new Set();
  const handler = async (dialog) => {
    asked.push([dialog.type(), dialog.message()]);
    if (typeof accept === "function" ? accept(dialog) : accept) await dialog.accept();
    else await dialog.dismiss();
    for (const check of [...waiting]) check();
  };
  page.on("dialog", handler);
  const until = (n) =>
    new Promise((resolve) => {
      const check = () => {
        if (asked.length < n) return;
        waiting.delete(check);
        resolve();
      };
      waiting.add(check);
      check();
    });
  return { asked, until, stop: () => page.off("dialog", handler) };
}

async function exportFile(page, button) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: button, exact: true }).click()]);
  const stream = await download.createReadStream();
  const chunks = [];
  for await (const chunk of stream) chunks.push(chunk);
  return { name: download.suggestedFilename(), text: Buffer.concat(chunks).toString("utf8") };
}

async function importText(page, text, name = "backup.json") {
  const input = page.locator('input[type="file"]');
  if (text.length < 1024 * 1024) {
    await input.setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(text) });
    return;
  }
  // Large files go through the disk: the browser reads only what the page asks for.
  const folder = await mkdtemp(join(tmpdir(), "pebblo-import-"));
  const path = join(folder, name);
  await writeFile(path, text);
  try {
    await input.setInputFiles(path);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

const seeded = {
  sessions: [{ id: "s1", title: "旧会话", createdAt: 1, updatedAt: 1, messages: [{ id: "m1", role: "user", content: "你好", timestamp: 1 }] }],
  activeSessionId: "s1",
  todos: [{ id: "t1", text: "买牛奶", done: false, createdAt: 1 }],
  memories: [{ id: "r1", content: "喜欢猫", kind: "preference", confidence: 1, createdAt: 1, updatedAt: 1 }],
  agentActionLogs: [{ id: "l1", toolName: "window.open", status: "已执行", summary: "x", source: "dialog", timestamp: 1 }],
};

export async function dataPageExportsWithAndWithoutKeys({ page, url }) {
  await openData(page, url, { state: seeded, settings: { petName: "小柔" } });
  const plain = await exportFile(page, "导出");
  assert.equal(plain.name, "pebblo-backup-2025-05-14.json");
  const doc = JSON.parse(plain.text);
  assert.deepEqual(Object.keys(doc), ["sessions", "messages", "todos", "memories", "settings", "petStats", "pomodoro"]);
  assert.equal(plain.text, JSON.stringify(doc, null, 2), "two-space indent, no final line feed");
  assert.equal(doc.settings.apiKey, "");
  assert.ok(doc.settings.aiProfiles.every((p) => p.apiKey === ""));
  assert.equal(doc.settings.petName, "小柔");

  const declined = answerQuestions(page, false);
  await page.getByRole("button", { name: "含密钥" }).click();
  await declined.until(1);
  declined.stop();
  assert.deepEqual(declined.asked, [["confirm", "导出的 JSON 将包含 API Key，适合迁移到自己的设备，但不要分享给别人。确认继续？"]]);

  const accepted = answerQuestions(page, true);
  const withKeys = await exportFile(page, "含密钥");
  accepted.stop();
  assert.equal(withKeys.name, "pebblo-backup-with-keys-2025-05-14.json");
  assert.equal(JSON.parse(withKeys.text).settings.apiKey, heldKey);
}

export async function dataPageImportsAfterItsQuestionAndKeepsWhatMustStay({ page, url }) {
  await openData(page, url, { state: seeded });
  const exported = await exportFile(page, "导出");
  await page.evaluate(() => {
    const s = window.__pebbloKeySync.store.getState();
    s.addTodo("导出后加的");
    s.setPendingDialogDraft("草稿");
  });
  const questions = answerQuestions(page, true);
  await importText(page, exported.text);
  await page.getByRole("button", { name: "✓ 已保存" }).waitFor();
  questions.stop();
  assert.deepEqual(questions.asked, [["confirm", "导入会覆盖当前对话、待办和设置，确认继续？"]]);
  const state = await storedState(page);
  assert.deepEqual(state.todos.map((t) => t.text), ["买牛奶"]);
  assert.deepEqual(state.sessions.map((s) => s.title), ["旧会话"]);
  assert.deepEqual(state.memories.map((m) => m.content), ["喜欢猫"]);
  assert.equal(state.agentActionLogs.length, 1, "the agent log stays as it was");
  assert.equal(state.pendingDialogDraft?.text, "草稿", "a pending draft stays as it was");

  // A backup without keys keeps the held key: the save writes it and deletes nothing.
  await clearCalls(page);
  await page.getByRole("button", { name: "保存设置" }).click();
  await page.waitForFunction(() => window.__shell.calls.some((c) => c.name === "emit_store_updated"));
  const calls = await shellCalls(page);
  const keyCalls = calls
    .slice(0, calls.findIndex((c) => c.name === "emit_store_updated"))
    .filter((c) => c.name === "set_secret" || c.name === "delete_secret");
  assert.deepEqual(keyCalls, [{ name: "set_secret", args: { key: "ai-profile:default-ai-profile:api-key", value: heldKey } }]);
}

export async function dataPageImportFailuresAndOddDocuments({ page, url }) {
  await openData(page, url, { state: seeded });
  const questions = answerQuestions(page, true);

  await importText(page, "{not json");
  await questions.until(1);
  assert.equal(questions.asked.length, 1);
  assert.equal(questions.asked[0][0], "alert");
  assert.ok(questions.asked[0][1].startsWith("导入失败："), questions.asked[0][1]);

  questions.asked.length = 0;
  await importText(page, "x".repeat(65 * 1024 * 1024));
  await questions.until(1);
  assert.deepEqual(questions.asked, [["alert", "导入失败：备份文件超过 64MB"]]);

  questions.asked.length = 0;
  await importText(page, "7");
  await page.getByRole("button", { name: "✓ 已保存" }).waitFor();
  assert.deepEqual((await storedState(page)).todos.map((t) => t.text), ["买牛奶"], "a number changes nothing");

  await page.clock.runFor(2500);
  await importText(page, "{}");
  await page.getByRole("button", { name: "✓ 已保存" }).waitFor();
  const state = await storedState(page);
  assert.equal(state.settings.onboardingDone, true, "a finished onboarding stays finished");
  assert.deepEqual(state.sessions.map((s) => s.title), ["导入会话"]);
  questions.stop();

  const declined = answerQuestions(page, false);
  await importText(page, JSON.stringify({ todos: [{ id: "n", text: "新", done: false, createdAt: 2 }] }));
  await declined.until(1);
  declined.stop();
  assert.deepEqual((await storedState(page)).todos, []);
}

export async function dataPageCleanUpsAskTheirQuestions({ page, url }) {
  await openData(page, url, { state: { ...seeded, sessions: [{ id: "s1", title: "空", createdAt: 1, updatedAt: 1, messages: [] }] } });
  await page.evaluate(() =>
    window.__pebbloKeySync.store.setState({
      messages: [1, 2, 3].map((n) => ({ id: `x${n}`, role: "user", content: `m${n}`, timestamp: n })),
    }),
  );
  assert.match(await page.getByTestId("data-tiles").innerText(), /^💬\s*3\s*对话数/);
  await page.getByText("Pebblo全能助手 v9.9.9 · 所有数据存储在本地").waitFor();

  const rows = [
    ["清当前", "确认清除当前会话的对话记录？"],
    ["清空", "确认清空所有会话和对话记录？\n此操作不可撤销。"],
    ["重置", "确认重置养成数据？\n对话、待办和设置会保留。"],
    ["初始化", "确认恢复初始状态？\n会清空对话、待办、设置和养成数据，此操作不可撤销。"],
  ];
  const declined = answerQuestions(page, false);
  for (const [button] of rows) await page.getByRole("button", { name: button, exact: true }).click();
  await declined.until(rows.length);
  declined.stop();
  assert.deepEqual(declined.asked, rows.map(([, q]) => ["confirm", q]));
  assert.equal((await storedState(page)).todos.length, 1, "declined questions change nothing");
  assert.deepEqual((await shellCalls(page)).map((c) => c.name).filter((n) => n !== "get_secret"), []);

  const accepted = answerQuestions(page, true);
  await page.evaluate(() => window.__pebbloKeySync.store.getState().gainExp(500));
  await page.getByRole("button", { name: "重置", exact: true }).click();
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("pebblo-store")).state.petStats.level === 1);
  // Held, so the page's reload waits until the calls have been read.
  await page.evaluate(() => window.__shell.hold("reset_onboarding"));
  await page.getByRole("button", { name: "初始化", exact: true }).click();
  await page.waitForFunction(() => window.__shell.calls.some((c) => c.name === "reset_onboarding"));
  accepted.stop();
  const calls = (await shellCalls(page)).map((c) => c.name);
  assert.deepEqual(calls.filter((n) => n === "delete_secret" || n === "reset_onboarding"), ["delete_secret", "reset_onboarding"]);
  const state = await storedState(page);
  assert.equal(state.settings.onboardingDone, false);
  assert.deepEqual(state.todos, []);
  await page.evaluate(() => window.__shell.release("reset_onboarding"));
  await page.waitForFunction(() => !window.__shell || window.__shell.calls.every((c) => c.name !== "reset_onboarding"));
  await page.getByRole("heading", { name: "基础" }).waitFor();
}

// Nesting the serialiser cannot take is refused too, but this browser's serialiser takes any
// depth: that refusal is tested in the unit tests and against the program's own web view.
export async function dataPageRefusesAnImportWebStorageCannotHold({ page, url, consoleErrors }) {
  await openData(page, url, { state: seeded });
  const before = await page.evaluate(() => localStorage.getItem("pebblo-store"));
  const questions = answerQuestions(page, true);
  // More than web storage holds, without any image: the text says so and names no image.
  const sessions = Array.from({ length: 100_000 }, (_, i) => ({ id: `s${i}`, title: `导入的第 ${i} 个会话`, createdAt: 1, updatedAt: 1, messages: [] }));
  await importText(page, JSON.stringify({ sessions }));
  await page.waitForFunction(() => window.__pebbloKeySync.store.getState().sessions.length === 1);
  const until = Date.now() + 5000;
  while (questions.asked.length < 2 && Date.now() < until) await page.waitForTimeout(50);
  questions.stop();
  assert.deepEqual(questions.asked, [
    ["confirm", "导入会覆盖当前对话、待办和设置，确认继续？"],
    ["alert", "导入失败：备份的内容太多，超出了本地存储空间，没有导入任何内容。"],
  ]);
  assert.equal(await page.evaluate(() => localStorage.getItem("pebblo-store")), before, "nothing stored");
  assert.deepEqual(await page.evaluate(() => window.__pebbloKeySync.store.getState().sessions.map((s) => s.title)), ["旧会话"]);
  // The failed write is also the storage notice's, which logs it.
  assert.ok(consoleErrors.length > 0);
  consoleErrors.length = 0;
}
