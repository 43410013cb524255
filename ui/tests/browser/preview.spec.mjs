// The image preview window in Chromium behind a stand-in of the shell: fitting, zoom by
// buttons, keys and wheel, panning, names, bad payloads, closing and full screen.
import assert from "node:assert/strict";

/** Runs in the page before the app: the shell's events, a record of calls and a window state. */
function installShell() {
  const handlers = new Map();
  const calls = [];
  const state = { fullscreen: false, failClose: false };
  const commands = {
    async close_image_preview() {
      if (state.failClose) throw "窗口不存在";
      return null;
    },
    async "window.is_fullscreen"() {
      return state.fullscreen;
    },
    async "window.set_fullscreen"({ value }) {
      state.fullscreen = value;
      return null;
    },
  };
  window.__shell = {
    calls,
    state,
    emit(event, payload) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
    },
  };
  window.__PEBBLO_SHELL__ = {
    async invoke(name, args) {
      calls.push({ name, args });
      const run = commands[name];
      return run ? run(args) : null;
    },
    async listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      return () => handlers.get(event)?.delete(handler);
    },
  };
}

async function openPreview({ page, url }, { shell = true } = {}) {
  await page.setViewportSize({ width: 1040, height: 720 });
  if (shell) await page.addInitScript(installShell);
  await page.goto(url("#/image-preview"));
  await page.getByTestId("image-preview-window").waitFor();
  // The view's listener is there once the root says the view has drawn.
  if (shell) await page.waitForFunction(() => document.documentElement.dataset.view === "image-preview");
}

/** A PNG data URL of the given size, drawn in the page. */
const picture = (page, width, height) =>
  page.evaluate(
    ([w, h]) => {
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const context = canvas.getContext("2d");
      context.fillStyle = "#3b82f6";
      context.fillRect(0, 0, w, h);
      return canvas.toDataURL("image/png");
    },
    [width, height],
  );

async function show(page, payload) {
  await page.evaluate((p) => window.__shell.emit("image-preview-open", p), payload);
}

async function showPicture(page, name = "a.png", [width, height] = [4000, 1000]) {
  await show(page, { dataUrl: await picture(page, width, height), name });
  await page.waitForFunction(() => document.querySelector("img")?.complete && document.querySelector("img").naturalWidth > 0);
}

const label = (page) => page.getByTitle("重置大小").textContent();
const name = (page) => page.getByTestId("image-preview-name").textContent();
const stageCursor = (page) => page.getByTestId("image-preview-stage").evaluate((el) => getComputedStyle(el).cursor);
const calls = (page) => page.evaluate(() => window.__shell.calls.map((c) => [c.name, c.args]));

async function waitForLabel(page, text) {
  await page.waitForFunction((t) => document.querySelector('[title="重置大小"]')?.textContent === t, text);
}

/** The image's box once its transform has settled. */
async function imageBox(page) {
  await page.waitForFunction(() => document.querySelector("img").getAnimations().length === 0);
  return page.locator("img").boundingBox();
}

export async function anImageOpensFittedAtFullSizeAndANewOneResetsTheView(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  await showPicture(page);
  assert.equal(await name(page), "a.png");
  assert.equal(await label(page), "100%");
  const box = await imageBox(page);
  assert.deepEqual([Math.round(box.width), Math.round(box.height)], [984, 246]);
  assert.equal(await page.locator("img").getAttribute("alt"), "a.png");

  for (let i = 0; i < 8; i++) await page.getByTitle("放大").click();
  await waitForLabel(page, "300%");
  const zoomed = await imageBox(page);
  await page.mouse.move(zoomed.x + zoomed.width / 2, zoomed.y + zoomed.height / 2);
  await page.mouse.down();
  await page.mouse.move(zoomed.x + zoomed.width / 2 + 60, zoomed.y + zoomed.height / 2 + 20, { steps: 3 });
  await page.mouse.up();
  assert.notDeepEqual(await imageBox(page), zoomed, "panned");

  await showPicture(page, "b.png");
  await waitForLabel(page, "100%");
  assert.equal(await name(page), "b.png");
  assert.deepEqual(await imageBox(page), box, "centred at its fitted size");
}

export async function keysActLikeTheButtonsWhereverTheFocusIs(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  await showPicture(page);
  // A click leaves the focus on the button; the keys still reach the view.
  const steps = [
    [() => page.getByTitle("放大").click(), "125%"],
    [() => page.keyboard.press("+"), "150%"],
    [() => page.keyboard.press("="), "175%"],
    [() => page.keyboard.press("-"), "150%"],
    [() => page.getByTitle("缩小").click(), "125%"],
    [() => page.keyboard.press("0"), "100%"],
    [() => page.keyboard.press("="), "125%"],
    [() => page.getByTitle("重置大小").click(), "100%"],
  ];
  for (const [act, expected] of steps) {
    await act();
    await waitForLabel(page, expected);
  }
}

export async function wheelStepsStopAtTheSmallestZoomAndNeverScrollThePage(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  await showPicture(page);
  await page.evaluate(() => {
    window.__wheels = [];
    window.addEventListener("wheel", (event) => window.__wheels.push(event.defaultPrevented));
  });
  const box = await page.getByTestId("image-preview-stage").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < 10; i++) {
    await page.mouse.wheel(0, 100);
    await page.waitForFunction((n) => window.__wheels.length === n, i + 1);
  }
  await waitForLabel(page, "20%");
  assert.deepEqual(await page.evaluate(() => window.__wheels), Array(10).fill(true));
  await page.mouse.wheel(0, -100);
  await waitForLabel(page, "35%");
}

export async function namesAndEmptyStates(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  assert.equal(await name(page), "图片预览");
  await page.getByText("点击聊天中的图片进行预览").waitFor();
  assert.equal(await stageCursor(page), "default");

  await showPicture(page, null);
  assert.equal(await name(page), "图片预览");
  assert.equal(await page.locator("img").getAttribute("alt"), "图片预览");
  assert.equal(await page.getByText("点击聊天中的图片进行预览").count(), 0);
}

export async function badPayloadsChangeNothingAndAnUndecodableImageSaysSo(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  await showPicture(page, "a.png");
  await page.getByTitle("放大").click();
  await waitForLabel(page, "125%");
  for (const payload of ["x", { dataUrl: 5 }, { dataUrl: "data:,", name: 7 }, null, ["data:,"]]) {
    await show(page, payload);
  }
  // A moment for anything the events would still change.
  await page.waitForTimeout(100);
  assert.equal(await name(page), "a.png");
  assert.equal(await label(page), "125%");
  assert.equal(await page.locator("img").isVisible(), true);

  await show(page, { dataUrl: "data:image/png;base64,AAAA", name: "坏.png" });
  await page.getByText("图片无法显示").waitFor();
  assert.equal(await name(page), "坏.png");
  assert.equal(await label(page), "100%");
  assert.equal(await page.locator("img").isVisible(), false);
  assert.equal(await stageCursor(page), "default");
  for (const button of ["放大", "缩小", "重置大小"]) await page.getByTitle(button).click();
  await page.getByText("图片无法显示").waitFor();

  // The same good picture again loads afresh.
  await showPicture(page, "a.png");
  assert.equal(await page.getByText("图片无法显示").count(), 0);
  assert.equal(await page.locator("img").isVisible(), true);
}

export async function escapeAndTheCloseButtonHideTheWindowAndTheNextImageOpensAtFullSize(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  const cases = [
    ["Escape", false, [["close_image_preview", {}]]],
    ["x", false, [["close_image_preview", {}]]],
    ["Escape", true, [["close_image_preview", {}], ["window.hide", {}]]],
    ["x", true, [["close_image_preview", {}], ["window.hide", {}]]],
  ];
  for (const [how, failClose, expected] of cases) {
    await showPicture(page);
    await page.getByTitle("放大").click();
    await page.keyboard.press("+");
    await waitForLabel(page, "150%");
    await page.evaluate((fail) => {
      window.__shell.calls.length = 0;
      window.__shell.state.failClose = fail;
    }, failClose);
    if (how === "Escape") await page.keyboard.press("Escape");
    else await page.getByTitle("关闭").click();
    await page.waitForFunction((n) => window.__shell.calls.length === n, expected.length);
    assert.deepEqual(await calls(page), expected, `${how}, close ${failClose ? "failing" : "working"}`);
    await waitForLabel(page, "100%");
  }
}

export async function fullScreenAsksTheWindowAndSetsTheOpposite(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  for (const value of [true, false, true]) {
    await page.evaluate(() => (window.__shell.calls.length = 0));
    await page.getByTitle("全屏").click();
    await page.waitForFunction(() => window.__shell.calls.length === 2);
    assert.deepEqual(await calls(page), [
      ["window.is_fullscreen", {}],
      ["window.set_fullscreen", { value }],
    ]);
  }
}

export async function dragPansTheImageAndADoubleClickResets(ctx) {
  const { page } = ctx;
  await openPreview(ctx);
  await showPicture(page, "a.png", [400, 300]);
  assert.equal(await stageCursor(page), "grab");
  await page.getByTitle("放大").click();
  await waitForLabel(page, "125%");
  const before = await imageBox(page);
  const [x, y] = [before.x + before.width / 2, before.y + before.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 20, y + 15);
  await page.mouse.move(x + 40, y + 30);
  assert.equal(await stageCursor(page), "grabbing");
  await page.mouse.up();
  assert.equal(await stageCursor(page), "grab");
  const after = await imageBox(page);
  assert.deepEqual([after.x - before.x, after.y - before.y], [40, 30]);
  assert.equal(await page.evaluate(() => document.getSelection().toString()), "", "nothing selected");

  await page.mouse.dblclick(x + 40, y + 30);
  await waitForLabel(page, "100%");
  const reset = await imageBox(page);
  assert.deepEqual([reset.width, reset.height], [400, 300]);
  assert.deepEqual(
    [reset.x + reset.width / 2, reset.y + reset.height / 2],
    [before.x + before.width / 2, before.y + before.height / 2],
  );
}

export async function outsideTheShellTheControlsDoNothing(ctx) {
  const { page } = ctx;
  await openPreview(ctx, { shell: false });
  await page.getByText("点击聊天中的图片进行预览").waitFor();
  await page.keyboard.press("Escape");
  await page.getByTitle("关闭").click();
  await page.getByTitle("全屏").click();
  await page.getByTitle("放大").click();
  await waitForLabel(page, "125%");
  await page.keyboard.press("Escape");
  await waitForLabel(page, "100%");
  await page.getByText("点击聊天中的图片进行预览").waitFor();
  assert.equal(await name(page), "图片预览");
}
