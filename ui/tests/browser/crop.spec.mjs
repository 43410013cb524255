// The screenshot crop editor in a real browser: what the canvas shows and the PNG it hands
// back. The editor is mounted alone on a test page (pages/crop.tsx).
import assert from "node:assert/strict";
import { openTestPage } from "./testPage.mjs";

const mark = [239, 68, 68];
const theme = [83, 74, 183];

/** Opens the editor on a fresh picture; `at(x, y)` gives the client point of a picture pixel. */
async function openEditor(page, url, { width, height, fill }) {
  await openTestPage(page, url, "crop");
  await page.waitForFunction(() => typeof window.openCropEditor === "function");
  const picture = await page.evaluate(([w, h, f]) => window.makePicture(w, h, f), [width, height, fill]);
  await page.evaluate((dataUrl) => window.openCropEditor(dataUrl), picture);
  // The result buttons wait for the picture.
  await page.waitForFunction(() => !document.querySelector("button:disabled"));
  const box = await page.getByTestId("crop-canvas").boundingBox();
  const ratio = width / box.width;
  const at = (x, y) => [box.x + x / ratio, box.y + y / ratio];
  return { picture, box, at };
}

async function drag(page, from, to) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to);
  await page.mouse.up();
}

/** Presses a result button and decodes the PNG the editor handed back. */
async function use(page, button, region) {
  const before = await page.evaluate(() => window.cropResults.length);
  await page.getByRole("button", { name: button }).click();
  const dataUrl = await page.evaluate(() => window.cropResults.at(-1));
  assert.equal(await page.evaluate(() => window.cropResults.length), before + 1, `${button} handed back one result`);
  assert.match(dataUrl, /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
  return page.evaluate(([d, r]) => window.pixelsOf(d, r), [dataUrl, region]);
}

const patternAt = (x, y) => [(x * 7) % 256, (y * 11) % 256, (x + y * 3) % 256, 255];
const pixelAt = (pixels, x, y) => pixels.data.slice((y * pixels.width + x) * 4, (y * pixels.width + x) * 4 + 4);

/** Every pixel of `pixels` is the test pattern shifted by (dx, dy). */
function assertPattern(pixels, dx = 0, dy = 0) {
  for (let y = 0; y < pixels.height; y++) {
    for (let x = 0; x < pixels.width; x++) {
      assert.deepEqual(pixelAt(pixels, x, y), patternAt(x + dx, y + dy), `pixel (${x}, ${y})`);
    }
  }
}

function assertNear(actual, expected, what, tolerance = 2) {
  for (let i = 0; i < expected.length; i++) {
    assert.ok(Math.abs(actual[i] - expected[i]) <= tolerance, `${what}: ${actual} is not about ${expected}`);
  }
}

export async function aClickSelectsOnePixelAndUsesTheWholePicture({ page, url }) {
  const { at } = await openEditor(page, url, { width: 200, height: 100 });
  await page.mouse.click(...at(50, 40));

  const shown = await page.evaluate(() => window.editorPixels());
  assertNear(pixelAt(shown, 150, 80), patternAt(150, 80).map((v, i) => (i < 3 ? v * 0.66 : v)), "dimmed pixel");
  const result = await use(page, "使用选区");
  assert.deepEqual([result.width, result.height], [200, 100]);
  assertPattern(result);
}

export async function selectionsUnderEightPixelsUseTheWholePicture({ page, url }) {
  const { at } = await openEditor(page, url, { width: 200, height: 100 });
  await drag(page, at(20, 20), at(27, 60));
  const narrow = await use(page, "使用选区");
  assert.deepEqual([narrow.width, narrow.height], [200, 100]);
  assertPattern(narrow);
}

export async function anEightByEightSelectionIsCutEitherWayItIsDragged({ page, url }) {
  const { at } = await openEditor(page, url, { width: 200, height: 100 });
  await drag(page, at(30, 20), at(38, 28));
  const forward = await use(page, "使用选区");
  assert.deepEqual([forward.width, forward.height], [8, 8]);
  assertPattern(forward, 30, 20);

  await drag(page, at(38, 28), at(30, 20));
  const backward = await use(page, "使用选区");
  assert.deepEqual(backward, forward);
}

export async function marksDrawnBeforeSelectingAppearInTheCrop({ page, url }) {
  const { at } = await openEditor(page, url, { width: 200, height: 100, fill: [255, 255, 255] });
  await page.getByRole("button", { name: "批注" }).click();
  await drag(page, at(10, 50), at(190, 50));
  await page.getByRole("button", { name: "选区", exact: true }).click();
  await drag(page, at(60, 30), at(100, 70));

  const crop = await use(page, "使用选区");
  assert.deepEqual([crop.width, crop.height], [40, 40]);
  assert.deepEqual(pixelAt(crop, 20, 20), [...mark, 255], "the mark crosses the crop at y 20");
  assert.deepEqual(pixelAt(crop, 20, 2), [255, 255, 255, 255], "nothing else is drawn");

  // Changing the selection removes no marks.
  await drag(page, at(100, 40), at(150, 60));
  const again = await use(page, "使用选区");
  assert.deepEqual([again.width, again.height], [50, 20]);
  assert.deepEqual(pixelAt(again, 25, 10), [...mark, 255]);
}

export async function theWholePictureHasNeitherDimmingNorBorder({ page, url }) {
  const { at } = await openEditor(page, url, { width: 200, height: 100 });
  await drag(page, at(40, 20), at(120, 80));
  const shown = await page.evaluate(() => window.editorPixels());
  assertNear(pixelAt(shown, 41, 50), theme, "border on screen");
  assertNear(pixelAt(shown, 10, 10), patternAt(10, 10).map((v, i) => (i < 3 ? v * 0.66 : v)), "dimmed on screen");

  const whole = await use(page, "使用整张");
  assert.deepEqual([whole.width, whole.height], [200, 100]);
  assertPattern(whole);
}

export async function atHalfSizeAMarkIsEightPicturePixelsWide({ page, url }) {
  const { box, at } = await openEditor(page, url, { width: 1000, height: 680, fill: [255, 255, 255] });
  assert.deepEqual([box.width, box.height], [500, 340], "shown at half size");
  await page.getByRole("button", { name: "批注" }).click();
  await drag(page, at(100, 200), at(700, 200));

  const column = await use(page, "使用整张", { x: 400, y: 180, width: 1, height: 40 });
  assert.deepEqual([column.imageWidth, column.imageHeight], [1000, 680]);
  // Summed coverage of the red over white down one column, so anti-aliased edges count in part.
  let coverage = 0;
  for (let y = 0; y < column.height; y++) coverage += (255 - pixelAt(column, 0, y)[1]) / (255 - mark[1]);
  assert.ok(Math.abs(coverage - 8) < 0.2, `the mark is ${coverage} picture pixels wide`);
}

export async function aDragThatLeavesTheCanvasEndsThere({ page, url }) {
  const { box, at } = await openEditor(page, url, { width: 200, height: 100 });
  await page.mouse.move(...at(150, 50));
  await page.mouse.down();
  await page.mouse.move(...at(180, 90));
  await page.mouse.move(box.x + box.width + 40, box.y + box.height + 40);
  await page.mouse.move(...at(160, 60));
  await page.mouse.up();

  const crop = await use(page, "使用选区");
  assert.deepEqual([crop.width, crop.height], [30, 40]);
  assertPattern(crop, 150, 50);
}

export async function aNewCaptureDropsTheMarksAndKeepsTheSelection({ page, url }) {
  const { at } = await openEditor(page, url, { width: 200, height: 100, fill: [255, 255, 255] });
  await drag(page, at(20, 10), at(60, 90));
  await page.getByRole("button", { name: "批注" }).click();
  await drag(page, at(0, 50), at(200, 50));

  await page.evaluate(() => window.openCropEditor(window.makePicture(200, 100)));
  await page.waitForFunction(() => !document.querySelector("button:disabled"));
  assert.equal(await page.getByRole("button", { name: "批注" }).getAttribute("aria-pressed"), "true");
  const crop = await use(page, "使用选区");
  assert.deepEqual([crop.width, crop.height], [40, 80]);
  assertPattern(crop, 20, 10);

  await page.getByRole("button", { name: "取消" }).click();
  assert.equal(await page.evaluate(() => window.cropCancelled), 1);
}
