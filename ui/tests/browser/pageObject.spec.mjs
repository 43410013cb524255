// The page object the program injects at each document's start, in a real browser behind a
// stand-in of its message channel: what happens to events that come before the page's own
// code has listened for them.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";

const pageObject = await readFile(fileURLToPath(new URL("../../../src/shell/js/bridge.js", import.meta.url)), "utf8");
const channel = `window.webkit = { messageHandlers: { pebblo: { postMessage: async () => '{"ok":true,"value":null}' } } };`;

// A page whose first script plays the program sending events before any listener exists.
const earlyPage = `<!doctype html><meta charset="utf-8"><script>
  __PEBBLO_DELIVER__("open-tab", JSON.stringify("todo"));
  __PEBBLO_DELIVER__("open-tab", JSON.stringify("chat"));
  __PEBBLO_DELIVER__("never-taken", JSON.stringify(1));
</script><script>
  window.got = [];
  __PEBBLO_SHELL__.listen("open-tab", (e) => got.push(["first", e.payload]));
  __PEBBLO_SHELL__.listen("open-tab", (e) => got.push(["second", e.payload]));
</script>`;

async function open(page, url, body) {
  await page.addInitScript({ content: `${channel}\n${pageObject}` });
  await page.route("**/page-object.html", (route) => route.fulfill({ contentType: "text/html; charset=utf-8", body }));
  await page.goto(new URL("/page-object.html", url()).href);
  await page.waitForFunction(() => document.readyState !== "loading");
}

export async function eventsBeforeThePagesCodeReachItsFirstListenerInOrder({ page, url }) {
  await open(page, url, earlyPage);
  assert.deepEqual(await page.evaluate(() => got), [["first", "todo"], ["first", "chat"]]);
  // Once listened for, an event reaches every listener as it comes.
  await page.evaluate(() => __PEBBLO_DELIVER__("open-tab", JSON.stringify("weather")));
  assert.deepEqual((await page.evaluate(() => got)).slice(2), [["first", "weather"], ["second", "weather"]]);
}

export async function afterTheDocumentIsReadNothingIsKeptForLaterListeners({ page, url }) {
  await open(page, url, earlyPage);
  const late = await page.evaluate(async () => {
    __PEBBLO_DELIVER__("late", JSON.stringify(2));
    const seen = [];
    await __PEBBLO_SHELL__.listen("never-taken", (e) => seen.push(e.payload));
    await __PEBBLO_SHELL__.listen("late", (e) => seen.push(e.payload));
    await new Promise((resolve) => setTimeout(resolve, 0));
    return seen;
  });
  assert.deepEqual(late, []);
}
