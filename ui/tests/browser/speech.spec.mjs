// The speech bubble in a real browser behind a stand-in of the shell: the window size it asks
// for holds its content, at scale 1 and 2.
import assert from "node:assert/strict";

function fakeShell() {
  const handlers = new Map();
  window.shellCalls = [];
  window.emitShell = (event, payload) => (handlers.get(event) ?? []).forEach((h) => h({ event, payload }));
  window.__PEBBLO_SHELL__ = {
    invoke: async (name, args) => {
      window.shellCalls.push([name, args]);
      return null;
    },
    listen: async (event, handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => {};
    },
  };
}

async function openBubble(page, url) {
  await page.context().addInitScript(fakeShell);
  await page.goto(url("#/speech"));
  await page.getByTestId("speech-window").waitFor();
  // The bubble listens once it has drawn.
  await page.waitForFunction(() => typeof window.emitShell === "function");
}

/** Shows a line, waits for the resize it asks for and gives the page that size. */
async function say(page, text) {
  const before = await page.evaluate(() => window.shellCalls.length);
  await page.evaluate((t) => window.emitShell("speech-message", { text: t }), text);
  await page.waitForFunction((n) => window.shellCalls.slice(n).some(([name]) => name === "resize_speech_window"), before);
  const [, size] = await page.evaluate(() => window.shellCalls.filter(([name]) => name === "resize_speech_window").at(-1));
  const ratio = await page.evaluate(() => window.devicePixelRatio);
  // The native side clamps to 360×280 per unit of the window's scale.
  const css = { width: Math.min(360 * ratio, size.width) / ratio, height: Math.min(280 * ratio, size.height) / ratio };
  await page.setViewportSize(css);
  return { size, css };
}

async function overflows(page) {
  return page.evaluate(() => {
    const line = document.querySelector("[data-testid=speech-line]");
    const card = document.querySelector("[data-testid=speech-card]");
    const input = document.querySelector("input");
    const cardBox = card.getBoundingClientRect();
    return {
      lineClipped: line.scrollHeight > line.clientHeight + 1,
      inputOutside: input.getBoundingClientRect().bottom > cardBox.bottom,
      cardOutside: cardBox.right > window.innerWidth + 0.5 || cardBox.bottom > window.innerHeight + 0.5,
    };
  });
}

export async function theBubbleHoldsItsLineInTheSizeItAsksFor({ page, url }) {
  await page.setViewportSize({ width: 250, height: 124 });
  await openBubble(page, url);
  // A line over three rows scrolls inside its 62 px box rather than growing the card.
  for (const [length, width, height, scrolls] of [
    [10, 250, 124, false],
    [40, 300, 126, false],
    [80, 340, 144, true],
  ]) {
    const { size } = await say(page, "你好呀今天也一起加油".repeat(8).slice(0, length));
    assert.deepEqual([size.width, size.height], [width, height], `${length} characters`);
    assert.deepEqual(await overflows(page), { lineClipped: scrolls, inputOutside: false, cardOutside: false }, `${length} characters`);
  }
  await page.screenshot({ path: "/tmp/pebblo-speech-bubble.png" });
}

export async function atScaleTwoTheSizeIsAskedInPhysicalPixels({ page, url }) {
  const context = await page.context().browser().newContext({ deviceScaleFactor: 2, viewport: { width: 250, height: 124 } });
  try {
    const scaled = await context.newPage();
    await openBubble(scaled, url);
    const { size } = await say(scaled, "一二三四五六七八九十");
    assert.deepEqual([size.width, size.height], [500, 248]);
    assert.deepEqual(await overflows(scaled), { lineClipped: false, inputOutside: false, cardOutside: false });
    await scaled.screenshot({ path: "/tmp/pebblo-speech-bubble-2x.png" });
  } finally {
    await context.close();
  }
}

/** The fonts the browser drew a node's text with, by family name and glyph count. */
async function fontsOf(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("DOM.enable");
  await cdp.send("CSS.enable");
  const { root } = await cdp.send("DOM.getDocument");
  const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
  const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
  return Object.fromEntries(fonts.map((f) => [f.familyName, f.glyphCount]));
}

// Whether the program's web view draws them in colour is its e2e test's (Chromium picks the
// colour font for emoji anyway); here: the colour font takes the emoji and nothing else.
export async function theColourEmojiFontTakesOnlyTheEmoji({ page, url }) {
  await page.setViewportSize({ width: 300, height: 126 });
  await openBubble(page, url);
  // The program's web view starts from sans-serif (here DejaVu Sans, with monochrome smileys of
  // its own), Chromium from a serif without them.
  await page.addStyleTag({ content: "body { font-family: sans-serif; }" });
  await say(page, "今天也要开心😊🎉");
  await page.getByTestId("speech-line").waitFor();
  const fonts = await fontsOf(page, "[data-testid=speech-line]");
  assert.equal(fonts["Noto Color Emoji"], 2, JSON.stringify(fonts));
  // The text itself stays with the text font, and the avatar's sign stays a plain one.
  assert.equal(Object.values(fonts).reduce((a, b) => a + b, 0), 8);
  assert.equal((await fontsOf(page, "[data-testid=speech-card] header, [data-testid=speech-card] span"))["Noto Color Emoji"], undefined);
}
