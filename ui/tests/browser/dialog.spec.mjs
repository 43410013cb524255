// The dialog window in Chromium behind a stand-in of the shell whose AI proxy forwards to a
// loopback OpenAI-compatible server: streaming, stop, regenerate, attachments, handed-over
// text, tabs, the context meter and the failure texts.
import assert from "node:assert/strict";
import { startScriptedServer } from "../servers/scripted.mjs";
import { chatCompletion, chatDeltaStream, failure } from "../servers/replies.mjs";

const extractorMarker = "本地长期记忆提炼器";

/**
 * Runs in the page before the app: the shell object with the AI proxy commands carried out
 * by the page's fetch, the native events, and a record of every command. Memory extraction
 * is answered here with "nothing to remember", so the server sees only the chat requests.
 */
function installShell() {
  const handlers = new Map();
  const calls = [];
  const extractions = [];
  const emit = (event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
  };
  const send = (payload) =>
    fetch(payload.url, { method: "POST", headers: payload.headers ?? {}, body: JSON.stringify(payload.body) });
  const commands = {
    async ai_http_post({ payload }) {
      if (JSON.stringify(payload.body).includes(window.__extractorMarker)) {
        extractions.push(payload.body);
        return { status: 200, body: JSON.stringify({ choices: [{ message: { role: "assistant", content: "[]" } }] }) };
      }
      const response = await send(payload);
      return { status: response.status, body: await response.text() };
    },
    async ai_http_stream({ requestId, payload }) {
      const response = await send(payload);
      if (response.status < 200 || response.status > 299) {
        emit("ai-stream-error", { request_id: requestId, status: response.status, error: await response.text() });
        return null;
      }
      const reader = response.body.getReader();
      for (;;) {
        const step = await reader.read();
        if (step.done) break;
        emit("ai-stream-chunk", { request_id: requestId, bytes: [...step.value] });
      }
      emit("ai-stream-end", { request_id: requestId, status: response.status });
      return null;
    },
  };
  const listening = (event) => handlers.get(event)?.size ?? 0;
  window.__shell = { calls, extractions, emit, listening };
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

/** The stored state the dialog starts from: settings for the loopback server and any extra state. */
function seedStorage(blob) {
  if (!localStorage.getItem("pebblo-store")) localStorage.setItem("pebblo-store", blob);
}

async function openDialog(ctx, server, options) {
  await loadDialog(ctx, server, options);
  await ctx.page.getByTestId("dialog-window").waitFor();
  // The view's listeners are there once the root says the view has drawn.
  await ctx.page.waitForFunction(() => document.documentElement.dataset.view === "dialog");
}

async function loadDialog({ page, url }, server, { settings = {}, state = {} } = {}) {
  const blob = JSON.stringify({
    // An older version goes through the migration, which fills in every other setting.
    version: 5,
    state: {
      ...state,
      settings: {
        aiProvider: "custom",
        baseUrl: `${server.url}/v1`,
        model: "test-model",
        aiApiMode: "chat",
        onboardingDone: true,
        ...settings,
      },
    },
  });
  await page.addInitScript((marker) => (window.__extractorMarker = marker), extractorMarker);
  await page.addInitScript(installShell);
  await page.addInitScript(seedStorage, blob);
  await page.goto(url("#/dialog"));
}

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("pebblo-store")).state);
const status = (page) => page.getByTestId("dialog-status").textContent();
const input = (page) => page.getByRole("textbox");

async function send(page, text) {
  if (text !== undefined) await input(page).fill(text);
  await input(page).press("Enter");
}

/** Waits until the active session holds `count` messages and gives them. */
async function waitForMessages(page, count) {
  await page.waitForFunction(
    (n) => JSON.parse(localStorage.getItem("pebblo-store") ?? "{}").state?.messages?.length === n,
    count,
  );
  return (await stored(page)).messages;
}

async function withServer(run, options) {
  const server = await startScriptedServer(options);
  try {
    await run(server);
  } finally {
    await server.close();
  }
}

const lastUserText = (request) => {
  const users = request.json.messages.filter((m) => m.role === "user");
  const content = users.at(-1).content;
  return typeof content === "string" ? content : content.map((part) => part.text ?? "").join("");
};

export async function aSentMessageStreamsInPieceByPiece(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await openDialog(ctx, server);
    server.enqueue({ ...chatDeltaStream(["你好", "，我是", "Nibbo"]), gapMs: 250 });
    assert.equal(await status(page), "Lv.1 · 在线");
    await send(page, "你好呀");

    // The typing dots come first; the bubble then grows with each piece.
    const bubble = page.getByTestId("streaming-bubble");
    await page.waitForFunction(() => document.querySelector('[data-testid="streaming-bubble"]')?.textContent === "你好");
    assert.equal(await status(page), "Lv.1 · 思考中…");
    await page.waitForFunction(() => document.querySelector('[data-testid="streaming-bubble"]')?.textContent === "你好，我是");
    assert.equal(await status(page), "Lv.1 · 思考中…");

    const messages = await waitForMessages(page, 2);
    assert.deepEqual(
      messages.map((m) => [m.role, m.content]),
      [
        ["user", "你好呀"],
        ["assistant", "你好，我是Nibbo"],
      ],
    );
    await bubble.waitFor({ state: "detached" });
    assert.equal(await status(page), "Lv.1 · 在线");
    assert.equal((await stored(page)).petStats.exp, 10);
    await page.waitForFunction(() => window.__shell.extractions.length === 1);

    assert.equal(server.requests.length, 1);
    const [request] = server.requests;
    assert.equal(request.path, "/v1/chat/completions");
    assert.equal(request.json.stream, true);
    assert.match(lastUserText(request), /用户当前输入：你好呀$/);
    const streamCalls = await page.evaluate(() => window.__shell.calls.filter((c) => c.name === "ai_http_stream").length);
    assert.equal(streamCalls, 1);
  });
}

export async function stopDuringStreamingKeepsTheTextAndGrantsNothing(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await openDialog(ctx, server);
    // The body stays open after the second piece, as a long answer would.
    const { chunks } = chatDeltaStream(["从前", "有座山"]);
    server.enqueue({ chunks: chunks.slice(0, 3), hang: true });
    await send(page, "讲个故事");
    await page.waitForFunction(() => document.querySelector('[data-testid="streaming-bubble"]')?.textContent === "从前有座山");
    await page.getByTitle("停止生成").click();

    const messages = await waitForMessages(page, 2);
    assert.equal(messages[1].content, "从前有座山\n\n（已停止）");
    assert.equal(await status(page), "Lv.1 · 在线");
    await page.getByTitle("发送").waitFor();
    // A moment for anything that would still follow a finished reply.
    await page.waitForTimeout(300);
    const state = await stored(page);
    assert.equal(state.petStats.exp, 0);
    assert.equal(await page.evaluate(() => window.__shell.extractions.length), 0);
  });
}

export async function regeneratingAnOlderReplyAddsTheNewOneAtTheEnd(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await openDialog(ctx, server);
    server.enqueue(chatDeltaStream(["一答"]), chatDeltaStream(["二答"]), chatDeltaStream(["新的一答"]));
    await send(page, "一问");
    await waitForMessages(page, 2);
    await send(page, "二问");
    const before = await waitForMessages(page, 4);

    // The strip shows on hover; the first assistant message is the older reply.
    const firstReply = page.locator(".chat-message-row", { hasText: "一答" }).first();
    await firstReply.hover();
    await firstReply.getByTitle("重新生成这条回复").click();
    await page.waitForFunction(() => {
      const messages = JSON.parse(localStorage.getItem("pebblo-store")).state.messages;
      return messages.at(-1)?.content === "新的一答";
    });
    const after = (await stored(page)).messages;
    assert.deepEqual(
      after.map((m) => m.content),
      ["一问", "二问", "二答", "新的一答"],
    );
    assert.equal(after.some((m) => m.id === before[1].id), false);
    assert.equal((await stored(page)).petStats.exp, 26);

    const regenerated = server.requests[2];
    assert.match(lastUserText(regenerated), /用户当前输入：一问$/);
    assert.deepEqual(
      regenerated.json.messages.filter((m) => m.role !== "system").map((m) => m.role),
      ["user"],
      "the history ends before the regenerated user message",
    );
  });
}

const pngBytes = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);

export async function anImageAloneSendsTheImageRequest(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await openDialog(ctx, server);
    server.enqueue(chatCompletion("图里是一个像素"));
    await page.getByTestId("file-input").setInputFiles({ name: "pixel.png", mimeType: "image/png", buffer: pngBytes });
    await page.getByTestId("image-card").waitFor();
    await page.getByTitle("发送").click();

    const messages = await waitForMessages(page, 2);
    assert.equal(messages[0].content, "请帮我分析这张图片的内容");
    assert.equal(messages[0].attachments.length, 1);
    assert.equal(messages[0].attachments[0].name, "截图");
    assert.equal(messages[0].attachments[0].dataUrl, `data:image/png;base64,${pngBytes.toString("base64")}`);
    assert.equal(messages[1].content, "图里是一个像素");

    // With an image the reply is asked whole, with the picture in the user turn.
    const [request] = server.requests;
    assert.notEqual(request.json.stream, true);
    assert.ok(request.text.includes(pngBytes.toString("base64")), "the image reaches the server");
    const calls = await page.evaluate(() => window.__shell.calls.map((c) => c.name));
    assert.equal(calls.includes("ai_http_stream"), false);
  });
}

export async function aTextFileAloneIsReadUpToTheLimit(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await openDialog(ctx, server);
    server.enqueue(chatDeltaStream(["读完了"]), chatDeltaStream(["太大了"]));
    const text = "a".repeat(122_880);
    await page.getByTestId("file-input").setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from(text) });
    await page.getByTestId("file-card").getByText("120.0 KB · 文本附件").waitFor();
    await page.getByTitle("发送").click();
    let messages = await waitForMessages(page, 2);
    assert.equal(messages[0].content, "请阅读附件内容\n\n[已附加文件：notes.txt]");
    assert.ok(lastUserText(server.requests[0]).endsWith(`请阅读附件内容\n\n[附加文件：notes.txt]\n${text}`));

    await page.getByTestId("file-input").setInputFiles({ name: "big.txt", mimeType: "text/plain", buffer: Buffer.from(`${text}b`) });
    await page.getByTestId("file-card").getByText("big.txt").waitFor();
    await page.getByTitle("发送").click();
    messages = await waitForMessages(page, 4);
    assert.equal(messages[2].content, "请阅读附件内容\n\n[已附加文件：big.txt]");
    assert.ok(
      lastUserText(server.requests[1]).endsWith("[附加文件：big.txt]\n文件过大，当前仅支持读取 120KB 以内的文本文件。"),
    );
  });
}

export async function handedOverTextAndTabEvents(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await openDialog(ctx, server);
    // Each handed-over text replaces the input; the same text twice is still one.
    const emit = (event, payload) => page.evaluate(([e, p]) => window.__shell.emit(e, p), [event, payload]);
    await input(page).fill("旧的草稿");
    await emit("dialog-draft", { text: "帮我翻译这句话", source: "speech" });
    await emit("dialog-draft", { text: "帮我翻译这句话", source: "speech" });
    await page.waitForFunction(() => document.querySelector("textarea").value === "帮我翻译这句话");
    await page.waitForTimeout(150);
    assert.equal(await input(page).inputValue(), "帮我翻译这句话");
    assert.equal(await page.evaluate(() => document.activeElement?.tagName), "TEXTAREA");

    await page.getByRole("tab", { name: /番茄/ }).click();
    await emit("open-tab", "todo-add");
    await page.waitForFunction(() => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent.includes("待办"));
    await emit("open-tab", "chat");
    await page.waitForFunction(() => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent.includes("对话"));
  });
}

export async function eventsSentWhileTheViewLoadsReachIt(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    // The view's code is held back, as a slow start would; the entry script runs meanwhile.
    let release;
    const codeHeld = new Promise((resolve) => (release = resolve));
    await page.route(/\/assets\/DialogWindow-[^/]*\.js$/, async (route) => {
      await codeHeld;
      await route.continue();
    });
    await loadDialog(ctx, server);
    await page.waitForFunction(() => window.__shell.listening("open-tab") > 0);
    assert.equal(await page.getByTestId("dialog-window").count(), 0);
    await page.evaluate(() => window.__shell.emit("open-tab", "todo"));

    release();
    await page.getByTestId("dialog-window").waitFor();
    await page.waitForFunction(() => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent.includes("待办"));
    // Once the view has drawn, only its own listener is left.
    await page.waitForFunction(() => window.__shell.listening("open-tab") === 1);
  });
}

export async function theContextMeterIsFullPastTheBudget(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    // Each message costs 8 + 1 for the role + 491 for 1964 letters: ten make 5,000.
    const messages = Array.from({ length: 10 }, (_, i) => ({
      id: `m${i}`,
      role: "user",
      content: "a".repeat(1964),
      timestamp: 1_700_000_000_000 + i,
    }));
    const session = { id: "s1", title: "长会话", messages, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_000_009 };
    await openDialog(ctx, server, {
      settings: { contextTokenBudget: 4000 },
      state: { messages, sessions: [session], activeSessionId: "s1" },
    });
    const meter = page.getByTestId("context-meter");
    assert.equal(await meter.textContent(), "上下文 5,000 / 4,000 tokens");
    const widths = await page.getByRole("meter").evaluate((bar) => [bar.getBoundingClientRect().width, bar.firstElementChild.getBoundingClientRect().width]);
    assert.ok(widths[0] >= 40, "the bar keeps its width");
    assert.equal(widths[1], widths[0]);
  });
}

export async function aFailedReplyShowsTheWarning(ctx) {
  await withServer(
    async (server) => {
      const { page, consoleErrors } = ctx;
      await openDialog(ctx, server);
      await send(page, "你好");
      const messages = await waitForMessages(page, 2);
      // The server's own message comes after whose request failed; the lines after it are the client's.
      assert.ok(messages[1].content.startsWith("⚠️ 自定义兼容接口 请求失败：上游服务暂时不可用"), messages[1].content);
      await page.locator(".chat-message-row", { hasText: "⚠️" }).waitFor();
      assert.equal(await status(page), "Lv.1 · 在线");
      assert.equal((await stored(page)).petStats.exp, 0);
      // Chromium reports every failed request it made; those are the ones this test asked for.
      const expected = consoleErrors.filter((line) => line.includes("status of 500"));
      assert.ok(expected.length > 0);
      assert.deepEqual(consoleErrors.filter((line) => !expected.includes(line)), []);
      consoleErrors.length = 0;
    },
    { fallback: failure(500, { error: { message: "上游服务暂时不可用" } }) },
  );
}

export async function aFailedCaptureDropsThePendingImage(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await openDialog(ctx, server);
    await page.getByTestId("file-input").setInputFiles({ name: "pixel.png", mimeType: "image/png", buffer: pngBytes });
    await page.getByTestId("image-card").waitFor();
    await page.evaluate(() => window.__shell.emit("screenshot-trigger", { error: "无法读取屏幕内容", ok: false }));
    await page.getByTestId("image-card").waitFor({ state: "detached" });
    assert.equal(await input(page).inputValue(), "[截图失败] 无法读取屏幕内容");
  });
}

/**
 * Emits a full-screen picture as the capture gives it: 1920 × 1080, partly noisy so it stays
 * large as PNG (1.4 million characters as a data URL). Made and sent inside the page: carried
 * to the test and back it cost megabytes of protocol traffic a round.
 */
function emitFakeScreenCapture(seed) {
  const canvas = document.createElement("canvas");
  canvas.width = 1920;
  canvas.height = 1080;
  const context = canvas.getContext("2d");
  context.fillStyle = "#f3f4f8";
  context.fillRect(0, 0, 1920, 1080);
  const noise = context.createImageData(1920, 480);
  let x = seed;
  for (let i = 0; i < noise.data.length; i++) {
    x = (x * 1103515245 + 12345) & 0x7fffffff;
    noise.data[i] = i % 4 === 3 ? 255 : x & 0xff;
  }
  context.putImageData(noise, 0, 300);
  window.__shell.emit("screenshot-trigger", { dataUrl: canvas.toDataURL("image/png"), ok: true });
}

export async function screenshotsThroughTheEditorNeverCostMessageText(ctx) {
  await withServer(async (server) => {
    const { page, consoleErrors } = ctx;
    await openDialog(ctx, server);
    // Two pictures fill the web storage; the third round goes on past that point. Every round
    // re-encodes a screen-sized picture, so a round more only costs time on a loaded machine.
    const rounds = 3;
    for (let round = 1; round <= rounds; round++) {
      server.enqueue(chatCompletion(`第 ${round} 张图看到了`));
      await page.evaluate(emitFakeScreenCapture, round);
      await page.getByTestId("crop-editor").waitFor();
      await page.getByRole("button", { name: "使用整张" }).click();
      await page.getByTestId("image-card").waitFor();
      assert.equal(await input(page).inputValue(), "请帮我分析这张截图的内容");
      await input(page).fill(`第 ${round} 张截图`);
      // Enter, not the button: once the storage notice shows, it lies over the composer.
      await input(page).press("Enter");
      await page.locator(".chat-message-row", { hasText: `第 ${round} 张图看到了` }).waitFor();
      assert.equal(await status(page), "Lv.1 · 在线");
    }

    // Every text is stored, whatever became of the pictures.
    const texts = (await stored(page)).messages.map((m) => m.content);
    const expected = [];
    for (let round = 1; round <= rounds; round++) expected.push(`第 ${round} 张截图`, `第 ${round} 张图看到了`);
    assert.deepEqual(texts, expected);
    assert.equal(server.requests.length, rounds);
    assert.ok(server.requests.every((r, i) => r.text.length > 1_000_000 && r.text.includes(`第 ${i + 1} 张截图`)));

    // The pictures outgrew the web storage: the window says so once, and nothing else went wrong.
    await page.getByRole("alert").waitFor();
    assert.match(await page.getByRole("alert").textContent(), /图片没有保存/);
    const saved = consoleErrors.filter((line) => line.includes("保存数据失败"));
    assert.ok(saved.length >= 1);
    assert.deepEqual(consoleErrors.filter((line) => !saved.includes(line)), []);
    consoleErrors.length = 0;
  });
}

export async function aGithubLookupAnswersWithoutTheAi(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    const repo = {
      full_name: "octo/widgets",
      name: "widgets",
      owner: { login: "octo" },
      description: "<b>小部件</b>",
      html_url: "https://github.com/octo/widgets",
      stargazers_count: 1250,
      default_branch: "main",
    };
    const asked = [];
    await page.route("https://api.github.com/**", async (route) => {
      const request = route.request();
      const cors = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" };
      if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
      asked.push(new URL(request.url()).pathname);
      await new Promise((r) => setTimeout(r, 1000));
      const path = new URL(request.url()).pathname;
      const body = path.endsWith("/readme")
        ? { content: Buffer.from("# Widgets\n\n<script>x</script> tools", "utf8").toString("base64") }
        : path.endsWith("/releases/latest")
          ? { tag_name: "v1.0.0", html_url: "https://github.com/octo/widgets/releases/tag/v1.0.0" }
          : repo;
      await route.fulfill({ status: 200, headers: { ...cors, "Content-Type": "application/json" }, body: JSON.stringify(body) });
    });
    await openDialog(ctx, server);
    // Any moment of "thinking" in the header would be caught here.
    await page.evaluate(() => {
      window.__thinking = false;
      const header = document.querySelector('[data-testid="dialog-status"]');
      new MutationObserver(() => {
        if (header.textContent.includes("思考中")) window.__thinking = true;
      }).observe(header, { characterData: true, childList: true, subtree: true });
    });
    await send(page, "看看 octo/widgets 这个仓库");

    const messages = await waitForMessages(page, 2);
    assert.equal(messages[1].role, "assistant");
    const lines = messages[1].content.split("\n");
    assert.deepEqual(lines.slice(0, 4), [
      "工具执行记录：github.repo",
      "状态：已读取：octo/widgets",
      "我找到了 GitHub 项目：octo/widgets",
      "简介：<b>小部件</b>",
    ]);
    // Shown as text: the markup in the description stays visible and makes no element.
    const shown = page.locator("text=简介：<b>小部件</b>");
    await shown.waitFor();
    assert.equal(await page.locator("b", { hasText: "小部件" }).count(), 0);
    assert.ok(lines.includes("README 摘要：Widgets"));
    assert.ok(lines.includes("最新 Release：v1.0.0（v1.0.0）"));
    assert.equal(await page.evaluate(() => window.__thinking), false);
    assert.deepEqual(asked.sort(), ["/repos/octo/widgets", "/repos/octo/widgets/readme", "/repos/octo/widgets/releases/latest"]);
    const state = await stored(page);
    assert.deepEqual(
      state.agentActionLogs.map((log) => [log.toolName, log.status, log.source]),
      [["github.repo", "已读取：octo/widgets", "dialog"]],
    );
    assert.equal(server.requests.length, 0);
  });
}

export async function toolbarButtonsAreTintedInTheirOwnColour(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    const messages = [{ id: "m1", role: "user", content: "你好", timestamp: 1_700_000_000_000 }];
    const session = { id: "s1", title: "会话", messages, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_000_000 };
    // A short theme colour, as an imported backup may bring, is widened like the fixed greys.
    await openDialog(ctx, server, { settings: { themeColor: "#3a7" }, state: { messages, sessions: [session], activeSessionId: "s1" } });
    const look = (title) =>
      page.getByTitle(title, { exact: true }).evaluate((el) => {
        const style = getComputedStyle(el);
        return [style.color, style.backgroundColor, el.disabled];
      });
    assert.deepEqual(await look("新会话"), ["rgb(51, 170, 119)", "rgba(51, 170, 119, 0.086)", false]);
    assert.deepEqual(await look("清空当前会话"), ["rgb(119, 119, 119)", "rgba(119, 119, 119, 0.086)", false]);
    assert.deepEqual(await look("删除当前会话"), ["rgb(153, 153, 153)", "rgba(153, 153, 153, 0.086)", false]);
  });
}

export async function theSessionToolbarFitsFromTheDefaultDownToTheSmallestWindow(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    const session = { id: "s1", title: "周末去哪里玩比较好", messages: [], createdAt: 1_700_000_000_000, updatedAt: 1_700_000_000_000 };
    await openDialog(ctx, server, { settings: { model: "claude-haiku-4-5" }, state: { sessions: [session], activeSessionId: "s1" } });
    const boxes = () =>
      page.getByTestId("session-toolbar").evaluate((bar) => {
        const inner = bar.getBoundingClientRect();
        const pad = parseFloat(getComputedStyle(bar).paddingLeft);
        // Each item with what it draws: a drop-down's frame is its button, not its wrapper.
        const items = [...bar.children].map((item) => {
          const drawn = (item.querySelector("button") ?? item).getBoundingClientRect();
          return { name: item.textContent, left: drawn.left, right: drawn.right, width: item.getBoundingClientRect().width };
        });
        return { left: inner.left + pad, right: inner.right - pad, items };
      });
    // 360 is the window's own width, 300 its smallest.
    for (const width of [360, 300]) {
      await page.setViewportSize({ width, height: 520 });
      const { left, right, items } = await boxes();
      const where = `${width}: ${JSON.stringify(items)}`;
      assert.equal(items.length, 6, where);
      for (const item of items) assert.ok(item.left >= left - 0.5 && item.right <= right + 0.5, `outside the row at ${where}`);
      for (let i = 1; i < items.length; i++) assert.ok(items[i].left >= items[i - 1].right - 0.5, `overlapping at ${where}`);
      if (width === 360) assert.deepEqual(items.slice(4).map((item) => Math.round(item.width)), [76, 106], where);
    }
  });
}

export async function theEmptyComposerCutsItsPlaceholderWithoutAScrollBar(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    await page.setViewportSize({ width: 360, height: 600 });
    await openDialog(ctx, server);
    const composer = () =>
      page.evaluate(() => {
        const area = document.querySelector('[data-testid="chat-composer"] textarea');
        const shown = document.querySelector('[data-testid="composer-placeholder"]');
        return {
          // A scroll bar takes its height from the box inside the borders.
          scrollBar:
            area.offsetHeight - area.clientHeight - parseFloat(getComputedStyle(area).borderTopWidth) - parseFloat(getComputedStyle(area).borderBottomWidth) > 0 ||
            getComputedStyle(area).overflowX !== "hidden",
          ownPlaceholder: getComputedStyle(area, "::placeholder").color,
          shown: shown && {
            text: shown.textContent,
            cut: shown.scrollWidth > shown.clientWidth,
            overflow: getComputedStyle(shown).textOverflow,
            inside: shown.getBoundingClientRect().right <= area.getBoundingClientRect().right,
          },
        };
      });
    assert.deepEqual(await composer(), {
      scrollBar: false,
      ownPlaceholder: "rgba(0, 0, 0, 0)",
      shown: { text: "和当前 AI 助手对话…（Enter 发送，Shift+Enter 换行）", cut: true, overflow: "ellipsis", inside: true },
    });
    await input(page).fill("第一行\n第二行");
    assert.equal((await composer()).shown, null);
    await input(page).fill("");
    assert.equal((await composer()).shown.cut, true);
  });
}

export async function theListComesBackWhereItWasAfterAnotherTab(ctx) {
  await withServer(async (server) => {
    const { page } = ctx;
    const messages = Array.from({ length: 30 }, (_, i) => ({
      id: `m${i}`,
      role: i % 2 === 0 ? "user" : "assistant",
      content: `第 ${i + 1} 条消息`,
      timestamp: 1_700_000_000_000 + i,
    }));
    const session = { id: "s1", title: "长会话", messages, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_000_029 };
    await openDialog(ctx, server, { state: { messages, sessions: [session], activeSessionId: "s1" } });
    const list = page.getByTestId("message-list");
    const where = () => list.evaluate((el) => ({ top: Math.round(el.scrollTop), toEnd: Math.round(el.scrollHeight - el.scrollTop - el.clientHeight) }));
    const away = async () => {
      await page.getByRole("tab", { name: /养成/ }).click();
      await list.waitFor({ state: "detached" });
      await page.getByRole("tab", { name: /对话/ }).click();
    };

    // Read back to the middle: that is where the list comes back.
    await list.evaluate((el) => {
      el.scrollTop = 300;
      el.dispatchEvent(new Event("scroll"));
    });
    await page.waitForFunction(() => document.querySelector('[data-testid="message-list"]').scrollTop === 300);
    await away();
    assert.equal((await where()).top, 300);

    // At the end, it comes back at the end.
    await list.evaluate((el) => {
      el.scrollTop = el.scrollHeight;
      el.dispatchEvent(new Event("scroll"));
    });
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-testid="message-list"]');
      return el.scrollHeight - el.scrollTop - el.clientHeight < 1;
    });
    await away();
    const back = await where();
    assert.ok(back.top > 0 && back.toEnd < 1, JSON.stringify(back));
  });
}
