import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { AppSettings } from "../../state/types";
import { chatCompletion, chatDeltaStream, failure, responsesDeltaStream, responsesReply, sseEvents } from "../../tests/servers/replies.mjs";
import { startScriptedServer, type ScriptedServer } from "../../tests/servers/scripted.mjs";
import { streamChatReply } from "../entry";
import { friendlyError } from "../errors";
import { collect, enterShell, leaveShell, shapeOf } from "../testing/harness";
import { makeProxyBridge, officialHostTo, type ProxyBridge } from "../testing/proxyBridge";
import { settingsWith } from "../testing/settings";
import type { HistoryMessage, PendingImage } from "../types";

let server: ScriptedServer;
beforeAll(async () => {
  server = await startScriptedServer();
});
afterAll(() => server.close());
beforeEach(() => server.reset());
afterEach(leaveShell);

const image: PendingImage = { dataUrl: "data:image/png;base64,iVBORw0KGgo=", mimeType: "image/png", base64: "iVBORw0KGgo=" };
const history: HistoryMessage[] = [
  { role: "user", content: "早上好" },
  { role: "assistant", content: "早呀" },
];

function compat(partial: Partial<AppSettings> = {}): AppSettings {
  return settingsWith({
    aiProvider: "custom",
    baseUrl: `${server.url}/v1`,
    apiKey: "sk-test",
    model: "gpt-4o-mini",
    aiApiMode: "auto",
    streamOutput: true,
    personality: "cute",
    customSkills: [],
    ...partial,
  });
}

const paths = () => server.requests.map((r) => r.path);

describe("warnings instead of requests", () => {
  it.each<[Partial<AppSettings>, string]>([
    [{ aiProvider: "custom", baseUrl: "" }, "⚠️ 请先为 自定义兼容接口 填写 Base URL"],
    [{ aiProvider: "nibbo", apiKey: "" }, "⚠️ 请先在设置中填写 Nibbo服务器 API Key"],
    [{ aiProvider: "openai", apiKey: "" }, "⚠️ 请先在设置中填写 OpenAI 兼容 API Key"],
  ])("%j", async (partial, warning) => {
    const outcome = await collect(streamChatReply("你好", [], compat(partial)));
    expect(outcome).toEqual({ pieces: [warning], text: warning });
    expect(server.requests).toEqual([]);
  });

  it("sends no Authorization header for Ollama without a key", async () => {
    server.enqueue(chatDeltaStream(["好"]));
    const outcome = await collect(streamChatReply("你好", [], compat({ aiProvider: "ollama", apiKey: "" })));
    expect(outcome.text).toBe("好");
    expect(server.requests[0].headers).not.toHaveProperty("authorization");
  });
});

const splitCharacter = [
  Buffer.from('data: {"choices":[{"delta":{"role":"assistant","content":""}}]}\r\n\r\n'),
  Buffer.from(': keep-alive\r\nevent: message\r\ndata: {"choices":[{"delta":{"content":"Hel"}}]}\r\n\r\ndata: {"choices":[{"delta":{"content":"lo"}}]}\r\n'),
  Buffer.concat([Buffer.from('\r\ndata: {"choices":[{"delta":{"content":"'), Buffer.from("你").subarray(0, 2)]),
  Buffer.concat([Buffer.from("你").subarray(2), Buffer.from('好"}}]}\r\n\r\ndata: [DONE]\r\n\r\n')]),
  Buffer.from('data: {"choices":[{"delta":{"content":"尾"}}]}'),
];

describe.each(["fetch", "bridge"] as const)("streaming through %s", (road) => {
  let bridge: ProxyBridge | undefined;
  beforeEach(() => {
    bridge = undefined;
    if (road === "bridge") {
      bridge = makeProxyBridge();
      enterShell(bridge);
    }
  });

  it("joins CRLF lines, a split character and an unterminated last line, skipping [DONE], a piece for each fragment", async () => {
    server.enqueue({ chunks: splitCharacter });
    const seen: string[] = [];
    const outcome = await collect(streamChatReply("你好", [], compat(), (piece) => seen.push(piece)));
    expect(outcome.error).toBeUndefined();
    expect(outcome.text).toBe("Hello你好尾");
    expect(seen).toEqual(outcome.pieces);
    expect(outcome.pieces.filter((p) => p !== "")).toEqual(["Hello", "你好", "尾"]);
    expect(server.requests).toHaveLength(1);
    if (bridge) expect(bridge.calls.map((c) => c.name)).toEqual(["ai_http_stream"]);
  });

  it("reads responses deltas, and the completed event adds nothing", async () => {
    server.enqueue(responsesDeltaStream(["第一", "段"]));
    const outcome = await collect(streamChatReply("你好", [], compat({ aiApiMode: "responses" })));
    expect(outcome).toEqual({ pieces: ["第一", "段"], text: "第一段" });
    expect(paths()).toEqual(["/v1/responses"]);
  });

  it("falls back to one whole request when the stream brings only [DONE]", async () => {
    server.enqueue({ chunks: ["data: [DONE]\n\n"] }, chatCompletion("整段回复"));
    const outcome = await collect(streamChatReply("你好", [], compat()));
    expect(outcome).toEqual({ pieces: ["整段回复"], text: "整段回复" });
    expect(server.requests.map((r) => r.json.stream)).toEqual([true, false]);
    if (bridge) expect(bridge.calls.map((c) => c.name)).toEqual(["ai_http_stream", "ai_http_post"]);
  });

  it("falls back silently when the stream fails before any text", async () => {
    server.enqueue(failure(500, { error: { message: "upstream busy" } }), chatCompletion("整段"));
    const outcome = await collect(streamChatReply("你好", [], compat()));
    expect(outcome).toEqual({ pieces: ["整段"], text: "整段" });
  });

  it("reports a break after text instead of showing the answer's beginning twice", async () => {
    server.enqueue({ chunks: sseEvents([{ choices: [{ delta: { content: "前半" } }] }]), destroy: true });
    const outcome = await collect(streamChatReply("你好", [], compat()));
    expect(outcome.pieces).toEqual(["前半"]);
    expect(outcome.error?.message).toMatch(/^连接在回复结束前断开，回复不完整（.+）$/);
    expect(server.requests).toHaveLength(1);
  });

  const firstHalf = 'data: {"choices":[{"delta":{"content":"前半"}}]}\n\n';
  // A stream that reports its failure inside the body is a failure, not a finished reply.
  it.each<[string, string, string]>([
    ["an error object", 'data: {"error":{"message":"上游超时","type":"server_error"}}\n\n', "自定义兼容接口 请求失败：上游超时"],
    ["an error object sent as an error event", 'event: error\ndata: {"error":{"message":"上游超时"}}\n\n', "自定义兼容接口 请求失败：上游超时"],
    ["an error that is a text", 'data: {"error":"overloaded"}\n\n', "自定义兼容接口 请求失败：overloaded"],
    ["the responses API's error event", 'event: error\ndata: {"type":"error","code":"server_error","message":"服务出错"}\n\n', "自定义兼容接口 请求失败：服务出错"],
    ["a failed response", 'data: {"type":"response.failed","response":{"status":"failed","error":{"message":"生成失败"}}}\n\n', "自定义兼容接口 请求失败：生成失败"],
    ["an error event whose data is not JSON", "event: error\ndata: upstream gone\n\n", "自定义兼容接口 请求失败：upstream gone"],
    ["a line that is not JSON", "data: {已有文字\n\n", "自定义兼容接口 返回了无法解析的内容：{已有文字"],
  ])("after text, %s ends the reply with that error", async (_name, line, message) => {
    server.enqueue({ chunks: [firstHalf, line, 'data: {"choices":[{"delta":{"content":"不该有"}}]}\n\n', "data: [DONE]\n\n"] });
    const outcome = await collect(streamChatReply("你好", [], compat()));
    expect(outcome.pieces).toEqual(["前半"]);
    expect(outcome.error?.message).toBe(message);
    expect(server.requests).toHaveLength(1);
  });

  it("takes an error object before any text for a failed stream, and an `error` of null beside text for none", async () => {
    server.enqueue(
      { chunks: ['data: {"error":{"message":"上游超时"}}\n\n'] },
      chatCompletion("整段"),
      { chunks: ['data: {"choices":[{"delta":{"content":"好"}}],"error":null}\n\n', "data: [DONE]\n\n"] },
    );
    expect(await collect(streamChatReply("你好", [], compat()))).toEqual({ pieces: ["整段"], text: "整段" });
    expect(await collect(streamChatReply("你好", [], compat()))).toEqual({ pieces: ["好"], text: "好" });
  });

  // Relays that write every field of their chunk type send an empty error beside each piece.
  it.each<[string, string]>([
    ["an empty text", '""'],
    ["an empty object", "{}"],
    ["an object of empty fields", '{"message":"","type":"","param":null,"code":0}'],
    ["an empty list", "[]"],
  ])("an `error` that is %s is no error, beside text or before it", async (_name, error) => {
    server.enqueue({
      chunks: [
        `data: {"choices":[{"delta":{"role":"assistant"}}],"error":${error}}\n\n`,
        `data: {"choices":[{"delta":{"content":"好"}}],"error":${error}}\n\n`,
        `data: {"choices":[{"delta":{}}],"error":${error}}\n\n`,
        `data: {"choices":[{"delta":{"content":"的"}}],"error":${error}}\n\n`,
        "data: [DONE]\n\n",
      ],
    });
    expect(await collect(streamChatReply("你好", [], compat()))).toEqual({ pieces: ["好", "的"], text: "好的" });
    expect(server.requests).toHaveLength(1);
  });

  it("removes its listeners after the stream", async () => {
    server.enqueue(chatDeltaStream(["好"]));
    await collect(streamChatReply("你好", [], compat()));
    if (bridge) {
      expect(bridge.calls).toHaveLength(1);
      for (const event of ["ai-stream-chunk", "ai-stream-error", "ai-stream-end"]) expect(bridge.listenerCount(event)).toBe(0);
    }
  });
});

describe("request shapes", () => {
  it("streams gpt-5.5 on nibbo to /responses without sampling keys", async () => {
    server.enqueue(responsesDeltaStream(["好"]));
    await collect(streamChatReply("问", history, compat({ aiProvider: "nibbo", model: "gpt-5.5", maxTokens: 9000 })));
    const [request] = server.requests;
    expect(request.path).toBe("/v1/responses");
    expect(request.json).toEqual({
      model: "gpt-5.5",
      instructions: expect.stringContaining("Nibbo"),
      input: [
        { role: "user", content: [{ type: "input_text", text: "早上好" }] },
        { role: "assistant", content: [{ type: "input_text", text: "早呀" }] },
        { role: "user", content: "问" },
      ],
      max_output_tokens: 9000,
      stream: true,
    });
  });

  it("streams to another OpenAI host without max_tokens or temperature", async () => {
    server.enqueue(chatDeltaStream(["好"]));
    await collect(streamChatReply("问", [], compat({ aiProvider: "openai", model: "gpt-4o" })));
    const [request] = server.requests;
    expect(request.path).toBe("/v1/chat/completions");
    expect(Object.keys(request.json)).toEqual(["model", "messages", "stream"]);
    expect(request.json.stream).toBe(true);
  });

  it("sends sampling keys and the headers of each kind of request", async () => {
    server.enqueue(failure(503, "down"), chatCompletion("好"));
    await collect(streamChatReply("问", [], compat({ temperature: 0.3, maxTokens: 8192 })));
    const [stream, whole] = server.requests;
    expect(stream.json).toMatchObject({ max_tokens: 8192, temperature: 0.3, stream: true });
    expect(whole.json).toMatchObject({ max_tokens: 8192, temperature: 0.3, stream: false });
    for (const [request, accept] of [
      [stream, "text/event-stream"],
      [whole, "application/json"],
    ] as const) {
      expect(request.headers).toMatchObject({
        "content-type": "application/json",
        accept,
        authorization: "Bearer sk-test",
      });
    }
  });

  it("keeps the system message with empty content when the prompt is empty", async () => {
    server.enqueue(chatCompletion("好"));
    await collect(streamChatReply("问", [], compat({ personality: "custom", customPrompt: "", streamOutput: false })));
    expect(server.requests[0].json.messages).toEqual([
      { role: "system", content: "" },
      { role: "user", content: "问" },
    ]);
  });
});

const fourLines = (label: string, body: string, stage: string, status: number) =>
  `${friendlyError(label, body || String(status))}\n\n请求阶段：${stage}，HTTP ${status}\n原始返回：${body.replace(/\s+/g, " ")}`;

describe("ladder", () => {
  const turn = "看看这张图";

  it("drops a refused image on the official host and says so", async () => {
    const bridge = makeProxyBridge({ route: officialHostTo(server.url) });
    enterShell(bridge);
    server.enqueue(failure(400, { error: { message: "Invalid content: image_url is not supported" } }), chatCompletion("只看文字"));
    const outcome = await collect(
      streamChatReply(turn, [], compat({ aiProvider: "openai", baseUrl: "" }), undefined, undefined, image),
    );
    expect(outcome.text).toBe("当前接口不支持截图/图片识别，已改用纯文本继续回复。\n\n只看文字");
    expect(bridge.calls.map((c) => [c.name, c.args.payload.url])).toEqual([
      ["ai_http_post", "https://api.openai.com/v1/chat/completions"],
      ["ai_http_post", "https://api.openai.com/v1/chat/completions"],
    ]);
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual([
      "/v1/chat/completions system,user parts:text+image_url sampling",
      "/v1/chat/completions system,user text sampling",
    ]);
  });

  it("tries one bare request on an unofficial host, then gives up", async () => {
    const body = '{"error":{"message":"bad request"}}';
    server.enqueue(failure(400, body), failure(400, body));
    const outcome = await collect(
      streamChatReply(turn, history, compat({ aiProvider: "openai", streamOutput: false, model: "gpt-4o" })),
    );
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual([
      "/v1/chat/completions system,user,assistant,user text bare",
      "/v1/chat/completions user text bare",
    ]);
    expect(outcome.error.message).toBe(fourLines("OpenAI 兼容", body, "chat:minimal-third-party", 400));
    expect(outcome.pieces).toEqual([]);
  });

  it("turns an unofficial host's image refusal into a flat text request", async () => {
    server.enqueue(failure(400, "vision not supported"), chatCompletion("文字回复"));
    const outcome = await collect(
      streamChatReply(turn, history, compat({ aiProvider: "openai", model: "gpt-4o" }), undefined, undefined, image),
    );
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual([
      "/v1/chat/completions system,user,assistant,user text+note bare",
      "/v1/chat/completions user flat bare",
    ]);
    expect(server.requests[1].json.messages[0].content).not.toContain("截图");
    expect(outcome.text).toBe("当前接口不支持截图/图片识别，已改用纯文本继续回复。\n\n文字回复");
  });

  it("sends a prompt body when /responses refuses the content type", async () => {
    server.enqueue(failure(400, "unsupported content type"), responsesReply("好的"));
    const outcome = await collect(streamChatReply(turn, history, compat({ aiApiMode: "responses", streamOutput: false })));
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual(["/v1/responses structured text", "/v1/responses prompt"]);
    expect(server.requests[1].json).toEqual({
      model: "gpt-4o-mini",
      input: expect.stringMatching(/^系统设定：你是一只活泼可爱的Pebblo小精灵[\s\S]*\n\n历史对话：\n用户：早上好\n助手：早呀\n\n用户：看看这张图$/),
      max_output_tokens: 8192,
    });
    expect(outcome.text).toBe("好的");
  });

  it("moves to chat completions with the image note when /responses is missing", async () => {
    server.enqueue(failure(404, "Not Found"), chatCompletion("好的"));
    const outcome = await collect(streamChatReply(turn, [], compat({ aiApiMode: "responses" }), undefined, undefined, image));
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual([
      "/v1/responses structured input_text+input_image",
      "/v1/chat/completions system,user text+note sampling",
    ]);
    expect(outcome.text).toBe("好的");
  });

  it("walks all nine requests in chat mode and names the last stage", async () => {
    const body = '{"error":{"message":"invalid content"}}';
    for (let i = 0; i < 12; i++) server.enqueue(failure(400, body));
    const outcome = await collect(
      streamChatReply(turn, history, compat({ aiApiMode: "chat", model: "gpt-5" }), undefined, undefined, image),
    );
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual([
      "/v1/chat/completions system,user,assistant,user parts:text+image_url sampling", // chat
      "/v1/chat/completions system,user,assistant,user text sampling", // chat:text-only
      "/v1/responses structured text", // responses
      "/v1/chat/completions user text bare", // chat:no-history
      "/v1/chat/completions user text bare", // chat:minimal
      "/v1/chat/completions system,user,assistant,user parts:text bare", // chat:text-parts
      "/v1/chat/completions user flat bare", // chat:single-user
      "/v1/chat/completions user plain bare", // chat:plain-prompt
      "/v1/chat/completions user parts:text bare", // chat:no-history-text-parts
    ]);
    expect(outcome.error.message).toBe(fourLines("自定义兼容接口", body, "chat:no-history-text-parts", 400));
    expect(outcome.error.message.split("\n")).toHaveLength(4);
  });

  it("walks all ten requests in responses mode", async () => {
    const body = "invalid content";
    for (let i = 0; i < 12; i++) server.enqueue(failure(404, body));
    const outcome = await collect(streamChatReply(turn, history, compat({ model: "gpt-5" }), undefined, undefined, image));
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual([
      "/v1/responses structured input_text+input_image", // responses
      "/v1/responses structured text", // responses:text-only
      "/v1/responses prompt", // responses:prompt
      "/v1/chat/completions system,user,assistant,user text bare", // chat:simple
      "/v1/chat/completions user text bare", // chat:no-history
      "/v1/chat/completions user text bare", // chat:minimal
      "/v1/chat/completions system,user,assistant,user parts:text bare", // chat:text-parts
      "/v1/chat/completions user flat bare", // chat:single-user
      "/v1/chat/completions user plain bare", // chat:plain-prompt
      "/v1/chat/completions user parts:text bare", // chat:no-history-text-parts
    ]);
    expect(outcome.error.message).toBe(fourLines("自定义兼容接口", body, "chat:no-history-text-parts", 404));
  });

  it.each<[string, string[], string]>([
    ["gpt-5", ["/v1/chat/completions system,user text sampling", "/v1/chat/completions user text bare"], "chat:minimal"],
    ["gpt-5-mini", ["/v1/chat/completions system,user text sampling"], "chat"],
  ])("gives %s its bare retry only when it is gpt-5 itself", async (model, shapes, stage) => {
    server.enqueue(failure(400, "bad request"), failure(400, "bad request"));
    const outcome = await collect(streamChatReply(turn, [], compat({ aiApiMode: "chat", model, streamOutput: false })));
    expect(server.requests.map((r) => shapeOf(r, turn))).toEqual(shapes);
    expect(outcome.error.message).toContain(`请求阶段：${stage}，HTTP 400`);
  });

  it("reports a 401 with an empty body in four lines", async () => {
    server.enqueue(failure(401, ""));
    const outcome = await collect(streamChatReply(turn, [], compat({ streamOutput: false })));
    expect(outcome.error.message).toBe(`${friendlyError("自定义兼容接口", "401")}\n\n请求阶段：chat，HTTP 401\n原始返回：`);
    expect(outcome.error.message).toBe("自定义兼容接口 API Key 无效或没有权限\n\n请求阶段：chat，HTTP 401\n原始返回：");
  });

  it.each<[string, unknown, string]>([
    ["not JSON", "<html>ok</html>", "自定义兼容接口 返回了无法解析的内容：<html>ok</html>"],
    ["JSON without an answer", { id: "x", choices: [] }, '自定义兼容接口 没有返回回复内容（请求阶段：chat，HTTP 200；原始返回：{"id":"x","choices":[]}）'],
  ])("fails on a 200 reply that is %s", async (_, body, message) => {
    server.enqueue({ status: 200, body });
    const outcome = await collect(streamChatReply(turn, [], compat({ streamOutput: false })));
    expect(outcome.error?.message).toBe(message);
  });
});

describe("stopping", () => {
  const stopped = { name: "AbortError", message: "请求已停止" };

  describe.each(["fetch", "bridge"] as const)("through %s", (road) => {
    let bridge: ProxyBridge | undefined;
    beforeEach(() => {
      bridge = undefined;
      if (road === "bridge") {
        bridge = makeProxyBridge();
        enterShell(bridge);
      }
    });
    const listenersLeft = () =>
      bridge ? ["ai-stream-chunk", "ai-stream-error", "ai-stream-end"].map((e) => bridge!.listenerCount(e)) : [0, 0, 0];

    it("before the start", async () => {
      const controller = new AbortController();
      controller.abort();
      const outcome = await collect(streamChatReply("问", [], compat(), undefined, controller.signal));
      expect(outcome.error).toMatchObject(stopped);
      expect(server.requests).toEqual([]);
    });

    it("during the stream, without falling back", async () => {
      const controller = new AbortController();
      server.enqueue({ chunks: sseEvents([{ choices: [{ delta: { content: "一半" } }] }]), hang: true });
      const outcome = await collect(streamChatReply("问", [], compat(), () => controller.abort(), controller.signal));
      expect(outcome.pieces).toEqual(["一半"]);
      expect(outcome.error).toMatchObject(stopped);
      expect(server.requests).toHaveLength(1);
      expect(listenersLeft()).toEqual([0, 0, 0]);
    });

    it("during a whole request", async () => {
      const controller = new AbortController();
      server.enqueue({ ...chatCompletion("太晚了"), delayMs: 300 });
      setTimeout(() => controller.abort(), 50);
      const outcome = await collect(streamChatReply("问", [], compat({ streamOutput: false }), undefined, controller.signal));
      expect(outcome.error).toMatchObject(stopped);
      expect(outcome.pieces).toEqual([]);
    });

    it("after a failed stream as well", async () => {
      server.enqueue(failure(500, "x"), failure(500, "x"));
      const outcome = await collect(streamChatReply("问", [], compat()));
      expect(outcome.error.message).toContain("请求阶段：chat，HTTP 500");
      expect(listenersLeft()).toEqual([0, 0, 0]);
    });
  });

  it("ignores events of other requests", async () => {
    const bridge = makeProxyBridge({ foreignEvents: true });
    enterShell(bridge);
    server.enqueue(chatDeltaStream(["自己的", "回复"]));
    const outcome = await collect(streamChatReply("问", [], compat()));
    expect(outcome.text).toBe("自己的回复");
  });

  it("treats a refused stream as a failed one and hands the refused post on unchanged", async () => {
    const policy = "AI 请求地址被安全策略拦截";
    const bridge = makeProxyBridge({ refuse: { ai_http_stream: policy, ai_http_post: policy } });
    enterShell(bridge);
    const outcome = await collect(streamChatReply("问", [], compat()));
    expect(bridge.calls.map((c) => c.name)).toEqual(["ai_http_stream", "ai_http_post"]);
    expect(outcome.error.message).toBe(policy);
    expect(outcome.pieces).toEqual([]);
    expect(["ai-stream-chunk", "ai-stream-error", "ai-stream-end"].map((e) => bridge.listenerCount(e))).toEqual([0, 0, 0]);
  });
});
