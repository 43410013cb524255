// The skills page in Chromium behind a stand-in shell, with the GitHub hosts answered by
// page.route (never the network): the built-in switches, the form, the installed cards and
// the imports from a link and from a file.
import assert from "node:assert/strict";
import { openWithShell, storedSettings } from "./fakeShell.mjs";

const cors = { "Access-Control-Allow-Origin": "*" };
const twoSkills = JSON.stringify([
  { name: "周报", prompt: "整理本周工作", triggers: ["周报"] },
  { name: "审查", instructions: "看代码风险", permission: "desktop" },
]);

async function openSkills(page, url, settings = {}) {
  await openWithShell(page, url, "#/settings", { settings });
  await page.getByTestId("settings-window").waitFor();
  await page.getByRole("button", { name: /Skill$/ }).first().click();
  await page.getByText("内置 Skill").waitFor();
}

const message = (page) => page.getByTestId("skill-message").innerText();
const skillNames = async (page) => (await storedSettings(page)).customSkills.map((s) => s.name);

export async function skillsPageSwitchesAndForm({ page, url }) {
  await openSkills(page, url);
  await page.getByText("8/8 已启用").waitFor();
  await page.getByRole("button", { name: "联网搜索", exact: true }).click();
  await page.getByText("7/8 已启用").waitFor();
  await page.getByRole("button", { name: "联网搜索", exact: true }).press("Enter");
  assert.equal((await storedSettings(page)).enabledSkills.at(-1), "webSearch");

  await page.getByRole("button", { name: "新增 Skill" }).click();
  assert.equal(await message(page), "请至少填写技能名称和执行 Prompt。");
  await page.getByLabel("技能 Prompt").fill("做点事");
  await page.getByRole("button", { name: "新增 Skill" }).click();
  assert.equal(await page.getByLabel("技能 Prompt").inputValue(), "做点事", "the form keeps its contents");

  await page.getByLabel("技能名称").fill(" x ");
  await page.getByLabel("触发词").fill("a, a，b、c");
  await page.getByRole("button", { name: "新增 Skill" }).click();
  assert.equal(await message(page), "已新增技能：x");
  let skill = (await storedSettings(page)).customSkills[0];
  assert.deepEqual([skill.name, skill.triggers, skill.source, skill.status], ["x", ["a", "b", "c"], "manual", "enabled"]);

  await page.getByRole("button", { name: "编辑", exact: true }).click();
  await page.getByText("编辑技能：x").waitFor();
  assert.equal(await page.getByLabel("触发词").inputValue(), "a、b、c");
  await page.getByLabel("技能说明").fill("说明");
  await page.getByRole("button", { name: "保存修改" }).click();
  assert.equal(await message(page), "已更新技能：x");
  skill = (await storedSettings(page)).customSkills[0];
  assert.equal(skill.description, "说明");

  const asked = [];
  page.on("dialog", async (d) => {
    asked.push(d.message());
    await d.accept();
  });
  await page.getByRole("button", { name: "删除", exact: true }).click();
  assert.deepEqual(asked, ["删除自定义技能「x」？"]);
  assert.deepEqual(await skillNames(page), []);
}

export async function skillsPageCopyAndTheCap({ page, url }) {
  const skill = (n, name = `s${n}`) => ({
    id: `id${n}`, name, description: "", triggers: [], prompt: "p", permission: "none", status: "enabled",
    source: "github", sourceUrl: "https://github.com/o/r", createdAt: 1, updatedAt: 1,
  });
  await openSkills(page, url, { customSkills: [skill(0, "周报")] });
  await page.getByRole("button", { name: "复制", exact: true }).click();
  const copied = (await storedSettings(page)).customSkills[0];
  assert.deepEqual([copied.name, copied.source, copied.sourceUrl], ["周报 副本", "manual", undefined]);
  assert.equal(await page.locator("[data-skill-card]").first().locator("[data-source]").innerText(), "手动");

  await page.evaluate((list) => window.__pebbloKeySync?.store.getState().updateSettings({ customSkills: list }),
    Array.from({ length: 60 }, (_, i) => skill(i)));
  await page.getByLabel("技能名称").fill("多一个");
  await page.getByLabel("技能 Prompt").fill("p");
  await page.getByRole("button", { name: "新增 Skill" }).click();
  assert.equal(await message(page), "最多保存 60 个自定义技能。");
  await page.getByRole("button", { name: "复制", exact: true }).first().click();
  assert.equal((await storedSettings(page)).customSkills.length, 60);
}

export async function skillsPageLinkImports({ page, url, consoleErrors }) {
  const seen = [];
  await page.route("https://raw.githubusercontent.com/**", async (route) => {
    const request = route.request();
    seen.push({ url: request.url(), headers: await request.allHeaders() });
    const path = new URL(request.url()).pathname;
    if (path.endsWith("/x.json")) return route.fulfill({ status: 200, headers: cors, body: twoSkills });
    if (path.endsWith("/missing.json")) return route.fulfill({ status: 404, headers: cors, body: "nope" });
    if (path.endsWith("/big.json")) return route.fulfill({ status: 200, headers: cors, body: "[" + " ".repeat(2 * 1024 * 1024) + "]" });
    if (path.endsWith("/slow.json")) return; // never answered
    return route.fulfill({ status: 500, headers: cors });
  });
  await page.route("https://gist.github.com/**", (route) =>
    route.fulfill({ status: 200, headers: cors, contentType: "text/html", body: "<!doctype html><p>gist</p>" }));
  await openSkills(page, url);
  const field = page.getByLabel("技能链接");
  const fromLink = page.getByRole("button", { name: "从链接导入" });

  for (const bad of ["http://raw.githubusercontent.com/x", "https://github.com.evil.example/x", "https://github.com@evil.example/x", "https://example.com/x"]) {
    await field.fill(bad);
    await fromLink.click();
    assert.equal(await message(page), "当前只允许导入 GitHub 或 Gist 的公开 JSON 链接。", bad);
  }
  assert.equal(seen.length, 0, "refused links make no request");

  const typed = "https://github.com/o/r/blob/main/skills/x.json";
  await field.fill(typed);
  await fromLink.click();
  await page.getByText("已导入 2 个技能。").waitFor();
  assert.equal(seen[0].url, "https://raw.githubusercontent.com/o/r/main/skills/x.json");
  assert.equal(seen[0].headers.cookie, undefined);
  assert.equal(seen[0].headers.referer, undefined);
  const imported = (await storedSettings(page)).customSkills;
  assert.deepEqual(imported.map((s) => [s.name, s.source, s.sourceUrl]), [["周报", "github", typed], ["审查", "github", typed]]);
  assert.equal(await field.inputValue(), "");
  assert.equal(await page.locator("[data-skill-card]").first().locator("[data-source]").innerText(), "GitHub");

  const failures = [
    ["https://raw.githubusercontent.com/o/r/main/missing.json", "导入失败：HTTP 404"],
    ["https://raw.githubusercontent.com/o/r/main/big.json", "导入失败：技能清单超过 1MB"],
  ];
  for (const [link, text] of failures) {
    await field.fill(link);
    await fromLink.click();
    await page
      .waitForFunction((t) => document.querySelector('[data-testid="skill-message"]').innerText === t, text)
      .catch(async () => assert.fail(`${link}: ${await message(page)}`));
    assert.equal(await field.inputValue(), link, "the link stays after a failure");
    assert.equal((await storedSettings(page)).customSkills.length, 2, "nothing is stored");
  }

  await field.fill("https://gist.github.com/u/abc");
  await fromLink.click();
  await page.waitForFunction(() => /^导入失败：./.test(document.querySelector('[data-testid="skill-message"]').innerText));
  // The browser itself reports the 404 it was given.
  consoleErrors.splice(0, consoleErrors.length, ...consoleErrors.filter((e) => !e.includes("missing.json")));
}

export async function skillsPageLinkGivesUpAfterFifteenSeconds({ page, url }) {
  await page.clock.install();
  await page.route("https://raw.githubusercontent.com/**", () => {});
  await openSkills(page, url);
  await page.getByLabel("技能链接").fill("https://raw.githubusercontent.com/o/r/main/slow.json");
  await page.getByRole("button", { name: "从链接导入" }).click();
  await page.getByText("正在读取技能清单...").waitFor();
  await page.clock.runFor(15_500);
  await page.waitForFunction(() => document.querySelector('[data-testid="skill-message"]').innerText.startsWith("导入失败："));
}

export async function skillsPageFileImports({ page, url }) {
  await openSkills(page, url);
  const input = page.locator('input[type="file"]');
  await input.setInputFiles({ name: "nibbo-skill.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify({ name: "一个", prompt: "p" })) });
  await page.getByText("已导入 1 个技能。").waitFor();
  assert.equal(await page.locator("[data-skill-card]").first().locator("[data-source]").innerText(), "文件");
  await input.setInputFiles({ name: "big.json", mimeType: "application/json", buffer: Buffer.alloc(2 * 1024 * 1024, 32) });
  await page.getByText("导入失败：技能清单超过 1MB").waitFor();
  await input.setInputFiles({ name: "n.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify([null, { name: "x", prompt: "p" }])) });
  await page.getByText("导入失败：技能条目为空").waitFor();
  assert.deepEqual(await skillNames(page), ["一个"]);
}
