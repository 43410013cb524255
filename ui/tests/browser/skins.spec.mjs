// Custom pet skins in a real browser, whose image decoder measures the files: the editor's
// limits with generated PNG and GIF files, its writes to the shared storage, and the sprite the
// pet view draws from them (pages/skins.tsx).
import assert from "node:assert/strict";
import { openTestPage } from "./testPage.mjs";

const skinKey = "pet-custom-image";

async function open(page, url) {
  await openTestPage(page, url, "skins");
  await page.waitForFunction(() => typeof window.mountEditor === "function");
}

async function png(page, name, width, height, fill = [200, 80, 40]) {
  const dataUrl = await page.evaluate(([w, h, f]) => window.makePng(w, h, f), [width, height, fill]);
  return { name, mimeType: "image/png", buffer: Buffer.from(dataUrl.split(",")[1], "base64") };
}

// Only the header says how big a GIF is; GIFs are not decoded to be measured.
function gif(name, width, height, bytes) {
  const buffer = Buffer.alloc(bytes);
  buffer.write("GIF89a", 0, "ascii");
  buffer.writeUInt16LE(width, 6);
  buffer.writeUInt16LE(height, 8);
  buffer[bytes - 1] = 0x3b;
  return { name, mimeType: "image/gif", buffer };
}

const choose = (page, files) => page.getByTestId("skin-file").setInputFiles(files);
const errorText = (page) => page.getByRole("alert").textContent({ timeout: 2000 }).catch(() => null);
const stored = (page) => page.evaluate((key) => localStorage.getItem(key), skinKey);

async function pendingOrError(page) {
  await page.waitForFunction(() => document.querySelector("[role=alert]") || document.querySelector("img[alt=预览]"));
  return (await errorText(page)) ?? "accepted";
}

export async function singleFilesAreCheckedByTypeSizeAndPixels({ page, url }) {
  await open(page, url);
  await page.evaluate(() => window.mountEditor());
  const cases = [
    [await png(page, "a.png", 512, 512), "accepted"],
    [await png(page, "b.png", 513, 10), "⚠️ 图片尺寸 513×10 超过 512px 限制"],
    [gif("big.gif", 2000, 2000, 4 * 1024 * 1024), "accepted"],
    [gif("huge.gif", 100, 100, 6 * 1024 * 1024), "⚠️ 文件大小不能超过 5MB"],
    [{ name: "a.txt", mimeType: "text/plain", buffer: Buffer.from("hello") }, "⚠️ 仅支持 PNG、GIF、JPG、WebP 格式"],
    [{ name: "bad.png", mimeType: "image/png", buffer: Buffer.from("not a picture") }, "⚠️ 图片解析失败"],
  ];
  for (const [file, expected] of cases) {
    // Choosing another state clears the pending image and the error.
    await page.getByRole("button", { name: "开心" }).click();
    await page.getByRole("button", { name: "默认" }).click();
    await choose(page, [file]);
    assert.equal(await pendingOrError(page), expected, file.name);
  }
  assert.equal(await stored(page), null, "nothing is stored before a save");
}

export async function theSameFileCanBeChosenTwiceInARow({ page, url }) {
  await open(page, url);
  await page.evaluate(() => window.mountEditor());
  const file = await png(page, "a.png", 600, 600);
  await choose(page, [file]);
  assert.equal(await pendingOrError(page), "⚠️ 图片尺寸 600×600 超过 512px 限制");
  assert.equal(await page.getByTestId("skin-file").inputValue(), "", "the chooser is reset");
  await page.getByRole("button", { name: "开心" }).click();
  await choose(page, [file]);
  assert.equal(await pendingOrError(page), "⚠️ 图片尺寸 600×600 超过 512px 限制");
}

export async function sequencesPlayInNaturalOrderWithinTheirLimits({ page, url }) {
  await open(page, url);
  await page.evaluate(() => window.mountEditor());
  await page.getByRole("button", { name: "PNG 序列帧" }).click();
  const one = await png(page, "1.png", 8, 8, [255, 0, 0]);
  const two = await png(page, "2.png", 8, 8, [0, 255, 0]);
  const ten = await png(page, "10.png", 8, 8, [0, 0, 255]);

  await choose(page, [one]);
  assert.equal(await pendingOrError(page), "⚠️ 序列帧至少需要 2 张图片");
  const many = await Promise.all(Array.from({ length: 61 }, (_, i) => png(page, `${i}.png`, 4, 4)));
  await choose(page, many);
  assert.equal(await page.getByRole("alert").textContent(), "⚠️ 序列帧最多支持 60 帧");

  await choose(page, [ten, one, two]);
  await page.getByText("序列帧 · 3 帧 · 120ms/帧").waitFor();
  await page.getByRole("button", { name: "应用到状态" }).click();
  const set = JSON.parse(await stored(page));
  const dataUrl = (file) => `data:image/png;base64,${file.buffer.toString("base64")}`;
  assert.deepEqual(set.states.default.frames, [one, two, ten].map(dataUrl));
  assert.equal(set.states.default.fileName, "序列帧 (3帧)");

  // The pet view beside the editor heard of the save and plays the frames in that order.
  const sprite = page.getByTestId("pet-view").getByTestId("pet-sprite");
  await sprite.and(page.locator("[alt='Pebblo帧 2']")).waitFor();
  assert.equal(await sprite.getAttribute("src"), dataUrl(two));
}

export async function aRefusedWriteKeepsTheStoredSet({ page, url }) {
  await open(page, url);
  await page.evaluate(() => window.mountEditor());
  await choose(page, [await png(page, "a.png", 64, 64)]);
  await page.getByRole("button", { name: "应用到状态" }).click();
  const before = await stored(page);
  assert.match(before, /"fileName":"a.png"/);

  // Fill the origin's quota, as a store full of pictures would.
  await page.evaluate(() => {
    let fits = 0;
    let refused = 20_000_000;
    while (refused - fits > 16) {
      const size = Math.floor((fits + refused) / 2);
      try {
        localStorage.setItem("filler", "x".repeat(size));
        fits = size;
      } catch {
        refused = size;
      }
    }
    localStorage.setItem("filler", "x".repeat(fits));
  });
  await page.getByRole("button", { name: "睡觉" }).click();
  await choose(page, [await png(page, "noise.png", 300, 300, [1, 2, 3])]);
  await page.getByRole("button", { name: "应用到状态" }).click();
  assert.equal(await page.getByRole("alert").textContent(), "⚠️ 图片数据太大，无法保存（建议压缩后重试）");
  assert.equal(await stored(page), before);
  await page.evaluate(() => localStorage.removeItem("filler"));
}

export async function removingTheLastStateBringsTheEmojiBack({ page, url }) {
  await open(page, url);
  await page.evaluate(() => window.mountEditor());
  const sprite = page.getByTestId("pet-view").getByTestId("pet-sprite");
  await choose(page, [await png(page, "a.png", 64, 64)]);
  await page.getByRole("button", { name: "应用到状态" }).click();
  await page.locator("img[data-testid=pet-sprite][alt=Pebblo]").waitFor();
  assert.equal((await page.evaluate(() => window.savedDefaults.map((i) => i?.fileName ?? null))).join(), "a.png");

  await page.getByRole("button", { name: "移除状态" }).click();
  assert.equal(await stored(page), null);
  assert.match(await sprite.textContent(), /^[🥰😄😊😴]$/u);
  assert.deepEqual(await page.evaluate(() => window.savedDefaults.map((i) => i?.fileName ?? null)), ["a.png", null]);
}

export async function storedImagesDrawOrFallBackToTheEmoji({ page, url }) {
  await open(page, url);
  const frame = await page.evaluate(() => window.makePng(16, 16, [9, 9, 9]));
  const before = await page.evaluate(() => window.intervalsStarted);
  await page.evaluate((src) => window.mountSprite({ type: "sequence", frames: [src], frameInterval: 50, fileName: "序列帧 (1帧)" }), frame);
  await page.locator("img[alt='Pebblo帧 1']").waitFor();
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => window.intervalsStarted), before, "a single frame starts no timer");

  await page.evaluate(() => window.mountSprite({ type: "static", src: "data:image/png;base64,AAAA", frames: [], frameInterval: 100, fileName: "x.png" }));
  await page.getByText("🥰").waitFor();
  assert.equal(await page.locator("img").count(), 0, "no broken picture is shown");
}

export async function thePetDrawsItsEmojiAsAGlyph({ page, url }) {
  await page.setViewportSize({ width: 200, height: 200 });
  await open(page, url);
  await page.evaluate(() => {
    document.body.style.background = "#8fa3c8";
    window.mountSprite(null);
  });
  const box = await page.getByTestId("pet-sprite").boundingBox();
  await page.screenshot({ path: process.env.PEBBLO_SHOT ?? "/tmp/pebblo-pet-sprite.png", clip: box });
  // A missing glyph draws as an outlined box in one colour; the emoji has several.
  const colours = await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 60;
    const ctx = canvas.getContext("2d");
    ctx.font = "44px sans-serif";
    ctx.textBaseline = "top";
    ctx.fillText("🥰", 4, 4);
    const data = ctx.getImageData(0, 0, 60, 60).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 200) seen.add(`${data[i] >> 5},${data[i + 1] >> 5},${data[i + 2] >> 5}`);
    return seen.size;
  });
  assert.ok(colours > 3, `the emoji renders in colour (${colours} colours)`);
}
