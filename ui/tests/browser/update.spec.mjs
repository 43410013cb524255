// The update panel on the data page, behind a stand-in shell whose replies can be held back.
import assert from "node:assert/strict";
import { openWithShell, shellCalls } from "./fakeShell.mjs";

const info = (overrides = {}) => ({
  appName: "Pebblo", platform: "linux", version: "0.2.0", releaseDate: null,
  downloadUrl: "https://dl.example/p.exe", sha256: "A".repeat(64), size: "12 MB", required: false, notes: ["a"],
  ...overrides,
});
const update = (overrides) => ({ currentVersion: "0.1.4", latestVersion: "0.2.0", hasUpdate: true, info: info(overrides) });
const downloaded = { path: "/home/u/.cache/com.pebblo.app/nibbo-updates/p.exe", fileName: "p.exe", sha256: "A".repeat(64), size: 12 };

async function openPanel(page, url, shell) {
  await openWithShell(page, url, "#/settings", { shell });
  await page.getByTestId("settings-window").waitFor();
  await page.getByRole("button", { name: /数据与更新/ }).click();
  const panel = page.getByRole("region", { name: "应用更新" });
  await panel.waitFor();
  return panel;
}

const text = (locator) => locator.innerText();

export async function updatePanelWalksFromCheckToInstaller({ page, url }) {
  const panel = await openPanel(page, url, {
    replies: { check_app_update: update(), download_app_update: downloaded },
    held: ["check_app_update", "download_app_update"],
  });
  assert.match(await text(panel), /从Nibbo服务器获取最新版本信息/);

  await panel.getByRole("button", { name: "检查更新" }).click();
  const busy = panel.getByRole("button", { name: "检查中" });
  assert.equal(await busy.isDisabled(), true);
  await page.evaluate(() => window.__shell.release("check_app_update"));
  await panel.getByText("发现新版本 0.2.0").waitFor();
  const card = panel.getByTestId("update-card");
  assert.match(await text(card), /有新版本可用/);
  assert.match(await text(card), /当前 0\.1\.4 · 最新 0\.2\.0 · 12 MB/);
  assert.match(await text(card), /· a/);

  await panel.getByRole("button", { name: "下载并校验" }).click();
  const downloading = panel.getByRole("button", { name: "下载中" });
  assert.equal(await downloading.isDisabled(), true);
  assert.equal(await downloading.evaluate((b) => getComputedStyle(b).opacity), "0.7");
  await page.evaluate(() => window.__shell.release("download_app_update"));
  await panel.getByRole("button", { name: "打开安装包" }).waitFor();
  assert.match(await text(card), /已下载并通过 SHA256 校验：p\.exe\n保存位置：\/home\/u\/\.cache\/com\.pebblo\.app\/nibbo-updates\/p\.exe/);

  const calls = await shellCalls(page);
  const check = calls.find((c) => c.name === "check_app_update");
  const download = calls.find((c) => c.name === "download_app_update");
  assert.deepEqual(download.args, { info: update().info }, "the download gets the check's info as received");
  assert.ok(check);

  // A failed start shows its text, and a later success leaves it there.
  await page.evaluate(() => window.__shell.setReject("open_update_installer", "打开安装包失败：Exec format error"));
  await panel.getByRole("button", { name: "打开安装包" }).click();
  await panel.getByRole("alert").getByText("打开安装包失败：Exec format error").waitFor();
  await page.evaluate(() => window.__shell.setReply("open_update_installer", null));
  await panel.getByRole("button", { name: "打开安装包" }).click();
  await page.waitForFunction(() => window.__shell.calls.filter((c) => c.name === "open_update_installer").length === 2);
  assert.equal(await panel.getByRole("alert").innerText(), "打开安装包失败：Exec format error");
  const opened = (await shellCalls(page)).filter((c) => c.name === "open_update_installer");
  assert.deepEqual(opened[1].args, { path: downloaded.path });

  // A new successful check forgets the download.
  await panel.getByRole("button", { name: "检查更新" }).click();
  await panel.getByRole("button", { name: "下载并校验" }).waitFor();

  // Another page and back: the panel starts afresh.
  await page.getByRole("button", { name: /基础/ }).click();
  await page.getByRole("button", { name: /数据与更新/ }).click();
  assert.match(await text(page.getByRole("region", { name: "应用更新" })), /从Nibbo服务器获取最新版本信息/);
}

export async function updatePanelShowsEachReplyAndFailure({ page, url }) {
  const panel = await openPanel(page, url, {});
  const cases = [
    [{ ...update({ notes: ["a"] }), hasUpdate: false, latestVersion: "0.1.4" }, (t) => {
      assert.match(t, /已是最新版本 0\.1\.4/);
      assert.match(t, /当前已是最新/);
      assert.match(t, /· a/);
    }],
    [update({ size: null, notes: null }), (t) => assert.match(t, /当前 0\.1\.4 · 最新 0\.2\.0\n/)],
    [update({ size: "", notes: [] }), (t) => {
      assert.match(t, /当前 0\.1\.4 · 最新 0\.2\.0\n/);
      assert.doesNotMatch(t, /·\s*$/m);
    }],
  ];
  for (const [reply, check] of cases) {
    await page.evaluate((r) => window.__shell.setReply("check_app_update", r), reply);
    await panel.getByRole("button", { name: "检查更新" }).click();
    await panel.getByTestId("update-card").waitFor();
    await page.waitForFunction(() => !document.querySelector("button[disabled]"));
    check(await text(panel));
    const buttons = await panel.getByRole("button").allInnerTexts();
    assert.deepEqual(buttons.filter((b) => b !== "检查更新"), reply.hasUpdate ? ["下载并校验"] : []);
  }

  // A failing download keeps the card; a failing check hides it with the text unchanged.
  await page.evaluate(() => window.__shell.setReject("download_app_update", "版本信息中的 SHA256 无效"));
  await panel.getByRole("button", { name: "下载并校验" }).click();
  await panel.getByRole("alert").getByText("版本信息中的 SHA256 无效").waitFor();
  await panel.getByRole("button", { name: "下载并校验" }).waitFor();
  await page.evaluate(() => window.__shell.setReject("check_app_update", "检查更新失败：HTTP 404"));
  await panel.getByRole("button", { name: "检查更新" }).click();
  await panel.getByRole("alert").getByText("检查更新失败：HTTP 404").waitFor();
  assert.equal(await panel.getByTestId("update-card").count(), 0);
  assert.match(await text(panel), /从Nibbo服务器获取最新版本信息/);
}

export async function updatePanelWrapsAHashMismatchInsideTheCard({ page, url }) {
  const expected = "a".repeat(64);
  const actual = "b".repeat(64);
  const mismatch = `更新包校验失败：SHA256 不匹配\n期望：${expected}\n实际：${actual}`;
  await page.setViewportSize({ width: 560, height: 700 });
  const panel = await openPanel(page, url, { replies: { check_app_update: update() } });
  await page.evaluate((m) => window.__shell.setReject("download_app_update", m), mismatch);
  await panel.getByRole("button", { name: "检查更新" }).click();
  await panel.getByRole("button", { name: "下载并校验" }).click();
  const alert = panel.getByRole("alert");
  await alert.waitFor();
  assert.equal(await alert.innerText(), mismatch, "its three lines are kept");
  const box = await alert.evaluate((el) => {
    const card = el.closest("section") ?? el.parentElement;
    const style = getComputedStyle(el);
    const textHeight = el.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    return {
      overflows: el.scrollWidth > el.clientWidth,
      right: el.getBoundingClientRect().right,
      cardRight: card.getBoundingClientRect().right,
      lines: Math.round(textHeight / parseFloat(style.lineHeight)),
    };
  });
  assert.equal(box.overflows, false, "nothing is cut at the card's edge");
  assert.ok(box.right <= box.cardRight + 0.5);
  assert.ok(box.lines > 3, `the hashes wrap (${box.lines} lines)`);
}
