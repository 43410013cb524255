// The AI clients in a real browser, outside the desktop shell: each client calls a loopback
// server on another origin, as it would call a provider, so preflights, the streamed body
// reader and the Anthropic library's browser mode are all real. The clients run on a test page
// (pages/ai.ts) bundled here with Vite in memory and served through request interception on the
// runner's origin.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { anthropicMessage, anthropicStream, chatCompletion, failure, geminiStream, sseEvents } from "../servers/replies.mjs";
import { startScriptedServer } from "../servers/scripted.mjs";

const uiDir = fileURLToPath(new URL("../..", import.meta.url));
const entry = fileURLToPath(new URL("./pages/ai.ts", import.meta.url));

let bundle;
function testPageBundle() {
  bundle ??= build({
    root: uiDir,
    configFile: false,
    logLevel: "silent",
    build: { write: false, minify: false, rolldownOptions: { input: entry, output: { codeSplitting: false } } },
  }).then((result) => (Array.isArray(result) ? result[0] : result).output.find((file) => file.fileName.endsWith(".js")).code);
  return bundle;
}

const pageHtml = `<!doctype html><html lang="zh-CN"><head><meta charset="UTF-8"><title>ai</title>
<script type="module" src="ai.js"></script></head><body></body></html>`;

// The page is served from a loopback server of its own: Chromium refuses a page that a route
// fulfilled (a public address as far as it knows) any request to a loopback address.
async function servePage() {
  const script = await testPageBundle();
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    if (path === "/ai.js") {
      res.writeHead(200, { "content-type": "text/javascript; charset=utf-8" });
      res.end(script);
    } else if (path === "/index.html") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(pageHtml);
    } else {
      res.writeHead(204);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

/** Opens the test page and starts a fresh scripted server; `done` closes both. */
async function open(page) {
  const pageServer = await servePage();
  await page.goto(`http://127.0.0.1:${pageServer.address().port}/index.html`);
  await page.waitForFunction(() => typeof window.aiRun === "function");
  const server = await startScriptedServer();
  const close = server.close;
  server.close = async () => {
    await close();
    pageServer.closeAllConnections();
    await new Promise((resolve) => pageServer.close(resolve));
  };
  return server;
}

const compat = (server, partial = {}) => ({
  aiProvider: "custom",
  baseUrl: `${server.url}/v1`,
  apiKey: "sk-test",
  model: "gpt-4o-mini",
  streamOutput: true,
  customSkills: [],
  ...partial,
});

export async function compatibleStreamAcrossOrigins({ page }) {
  const server = await open(page);
  try {
    const split = Buffer.from("data: " + JSON.stringify({ choices: [{ delta: { content: "你好" } }] }) + "\n\n");
    server.enqueue({ chunks: [split.subarray(0, 40), split.subarray(40), "data: [DONE]\n\n"] });
    const outcome = await page.evaluate((run) => window.aiRun(run), { settings: compat(server), text: "问" });
    assert.deepEqual(outcome, { pieces: ["你好"], chunks: ["你好"] });
    assert.equal(server.requests.length, 1);
    assert.equal(server.requests[0].headers.accept, "text/event-stream");
    assert.equal(server.requests[0].headers.authorization, "Bearer sk-test");
    assert.ok(server.preflights.length >= 1, "the browser asked first");
  } finally {
    await server.close();
  }
}

export async function compatibleFallbackAndImageNotice({ page, consoleErrors }) {
  const server = await open(page);
  try {
    server.enqueue(failure(400, "image_url is not supported"), chatCompletion("纯文本回复"));
    const image = { dataUrl: "data:image/png;base64,AAAA", mimeType: "image/png", base64: "AAAA" };
    const outcome = await page.evaluate((run) => window.aiRun(run), { settings: compat(server), text: "看图", image });
    assert.deepEqual(outcome.pieces, ["当前接口不支持截图/图片识别，已改用纯文本继续回复。\n\n纯文本回复"]);
    assert.deepEqual(server.requests.map((r) => r.path), ["/v1/chat/completions", "/v1/chat/completions"]);
    // The browser logs the refused first request itself.
    assert.equal(consoleErrors.length, 1);
    assert.match(consoleErrors[0], /status of 400/);
    consoleErrors.length = 0;
  } finally {
    await server.close();
  }
}

export async function compatibleStopMidStream({ page }) {
  const server = await open(page);
  try {
    server.enqueue({ chunks: sseEvents([{ choices: [{ delta: { content: "一半" } }] }]), hang: true });
    const outcome = await page.evaluate((run) => window.aiRun(run), { settings: compat(server), text: "问", stopAfterFirst: true });
    assert.deepEqual(outcome.pieces, ["一半"]);
    assert.deepEqual(outcome.error, { name: "AbortError", message: "请求已停止" });
    assert.equal(server.requests.length, 1);
  } finally {
    await server.close();
  }
}

export async function anthropicLibraryInTheBrowser({ page }) {
  const server = await open(page);
  try {
    server.enqueue(anthropicStream(["你", "好"]), anthropicMessage([{ type: "text", text: "一句" }]));
    const settings = { aiProvider: "anthropic", apiKey: "sk-ant-test", model: "claude-haiku-4-5-20251001", customSkills: [] };
    const outcome = await page.evaluate((run) => window.aiRun(run), { settings, text: "问", anthropicBaseUrl: server.url });
    assert.deepEqual(outcome, { pieces: ["你", "好"], chunks: [] });
    const once = await page.evaluate(([s, base]) => window.aiOnce(s, "点我", base), [settings, server.url]);
    assert.equal(once, "一句");
    const [streamed, whole] = server.requests;
    assert.equal(streamed.path, "/v1/messages");
    assert.equal(streamed.headers["anthropic-dangerous-direct-browser-access"], "true");
    assert.equal(streamed.json.stream, true);
    assert.equal(whole.json.max_tokens, 1024);
    assert.equal("system" in whole.json, false);
  } finally {
    await server.close();
  }
}

export async function geminiStreamInTheBrowser({ page }) {
  const server = await open(page);
  try {
    server.enqueue(geminiStream(["晴", "天"], { unterminatedTail: "丢" }));
    const settings = { aiProvider: "gemini", baseUrl: server.url, apiKey: "AIza-test", model: "gemini-2.5-flash", streamOutput: true, customSkills: [] };
    const outcome = await page.evaluate((run) => window.aiRun(run), { settings, text: "天气" });
    assert.deepEqual(outcome, { pieces: ["晴", "天"], chunks: [] });
    assert.equal(server.requests[0].path, "/models/gemini-2.5-flash:streamGenerateContent");
    assert.equal(server.requests[0].query, "?key=AIza-test&alt=sse");
  } finally {
    await server.close();
  }
}
