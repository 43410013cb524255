import { beforeEach, describe, expect, it } from "vitest";
import type { AppSettings } from "../state/types";
import { anthropicMessage, anthropicStream } from "../tests/servers/replies.mjs";
import { completeOnce, streamChatReply } from "./entry";
import { extractMemories } from "./memoryExtraction";
import { useClaudeServer } from "./testing/claudeServer";
import { collect } from "./testing/harness";
import { settingsWith } from "./testing/settings";

const server = useClaudeServer();
beforeEach(() => server.reset());

function claude(partial: Partial<AppSettings> = {}): AppSettings {
  return settingsWith({
    aiProvider: "anthropic",
    apiKey: "sk-ant-test",
    model: "claude-haiku-4-5-20251001",
    maxTokens: 8192,
    temperature: 0.4,
    personality: "gentle",
    customSkills: [],
    ...partial,
  });
}

describe("Anthropic client", () => {
  it.each([true, false])("streams the reply with streamOutput %s", async (streamOutput) => {
    server.enqueue(anthropicStream(["你", "好", "呀"], { toolJson: ['{"a":', "1}"] }));
    const seen: string[] = [];
    const outcome = await collect(
      streamChatReply("问", [{ role: "assistant", content: "在呢" }], claude({ streamOutput }), (p) => seen.push(p)),
    );
    expect(outcome).toEqual({ pieces: ["你", "好", "呀"], text: "你好呀" });
    expect(seen).toEqual([]);
    const [request] = server.requests;
    expect(request.path).toBe("/v1/messages");
    expect(request.headers["anthropic-dangerous-direct-browser-access"]).toBe("true");
    expect(request.headers["anthropic-version"]).toBe("2023-06-01");
    expect(request.json).toEqual({
      model: "claude-haiku-4-5-20251001",
      max_tokens: 8192,
      system: expect.stringContaining("小柔"),
      messages: [
        { role: "assistant", content: "在呢" },
        { role: "user", content: "问" },
      ],
      temperature: 0.4,
      stream: true,
    });
  });

  it("puts the image block before the text", async () => {
    server.enqueue(anthropicStream(["看到了"]));
    const image = { dataUrl: "data:image/jpeg;base64,/9j/", mimeType: "image/jpeg", base64: "/9j/" };
    await collect(streamChatReply("这是什么", [], claude(), undefined, undefined, image));
    expect(server.requests[0].json.messages).toEqual([
      {
        role: "user",
        content: [
          { type: "image", source: { type: "base64", media_type: "image/jpeg", data: "/9j/" } },
          { type: "text", text: "这是什么" },
        ],
      },
    ]);
  });

  it("ends the reply with the error event that follows the text", async () => {
    const { chunks } = anthropicStream(["前半"]);
    // The stream breaks off after the text's delta: an error event in place of the rest.
    server.enqueue({
      chunks: [
        ...chunks!.slice(0, 3),
        'event: error\ndata: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}}\n\n',
      ],
    });
    const outcome = await collect(streamChatReply("问", [], claude()));
    expect(outcome.pieces).toEqual(["前半"]);
    expect(outcome.error?.message).toBe("Claude 请求失败：Overloaded");
  });

  // Until "message_stop" the message is not whole: a body that ends or breaks before it, or a
  // 200 that is no stream of events, is no finished reply.
  const upToText = anthropicStream(["断开", "前"]).chunks!.slice(0, 4);
  it.each<[string, object, string[], string | RegExp]>([
    ["the body ends early", { chunks: upToText }, ["断开", "前"], "连接在回复结束前断开，回复不完整"],
    ["the connection breaks", { chunks: upToText, destroy: true }, ["断开", "前"], /^连接在回复结束前断开，回复不完整（.+）$/],
    ["an HTML page", { chunks: ["<html><body>维护中</body></html>\n"] }, [], "Claude 没有返回回复内容"],
    ["a message without text", anthropicStream([]), [], "Claude 没有返回回复内容（end_turn）"],
    ["a failed status", { status: 400, body: { type: "error", error: { type: "invalid_request_error", message: "messages: text content blocks must be non-empty" } } }, [], "Claude 请求失败：messages: text content blocks must be non-empty"],
  ])("fails when %s", async (_, script, pieces, message) => {
    server.enqueue(script);
    const outcome = await collect(streamChatReply("问", [], claude()));
    expect(outcome.pieces).toEqual(pieces);
    if (typeof message === "string") expect(outcome.error?.message).toBe(message);
    else expect(outcome.error?.message).toMatch(message);
  });

  it("warns without a key and sends nothing", async () => {
    const outcome = await collect(streamChatReply("问", [], claude({ apiKey: "" })));
    expect(outcome.pieces).toEqual(["⚠️ 请先在设置中填写 Claude API Key"]);
    expect(await completeOnce("问", claude({ apiKey: "" }))).toBe("");
    expect(server.requests).toEqual([]);
  });

  it("ends with AbortError when stopped mid-stream", async () => {
    const controller = new AbortController();
    // The first delta arrives, then the body stays open.
    server.enqueue({ chunks: anthropicStream(["一", "二"]).chunks!.slice(0, 3), hang: true });
    const outcome = await collect(
      (async function* () {
        for await (const piece of streamChatReply("问", [], claude(), undefined, controller.signal)) {
          yield piece;
          controller.abort();
        }
      })(),
    );
    expect(outcome.pieces).toEqual(["一"]);
    expect(outcome.error).toMatchObject({ name: "AbortError", message: "请求已停止" });
    expect(server.requests).toHaveLength(1);
  });

  it("ends with AbortError when stopped before the start", async () => {
    const controller = new AbortController();
    controller.abort();
    const outcome = await collect(streamChatReply("问", [], claude(), undefined, controller.signal));
    expect(outcome.error).toMatchObject({ name: "AbortError", message: "请求已停止" });
    expect(server.requests).toEqual([]);
  });
});

describe("Anthropic one-shot", () => {
  it.each<[unknown[], string]>([
    [[{ type: "text", text: "一句话" }, { type: "text", text: "第二块" }], "一句话"],
    [[{ type: "thinking", thinking: "…", signature: "s" }, { type: "text", text: "x" }], ""],
    [[], ""],
  ])("returns the first text block of %j", async (content, expected) => {
    server.enqueue(anthropicMessage(content));
    expect(await completeOnce("点我一下", claude({ maxTokens: 8192 }))).toBe(expected);
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0].headers["anthropic-version"]).toBe("2023-06-01");
    expect(server.requests[0].json).toEqual({
      model: "claude-haiku-4-5-20251001",
      max_tokens: 1024,
      messages: [{ role: "user", content: "点我一下" }],
      temperature: 0.4,
    });
  });

  it("carries the memory extraction's own low temperature", async () => {
    server.enqueue(anthropicMessage([{ type: "text", text: "[]" }]));
    expect(await extractMemories("我叫小明", "你好小明", [], claude({ temperature: 0.9 }))).toEqual([]);
    expect(server.requests[0].json).toMatchObject({ max_tokens: 500, temperature: 0.2 });
  });

  it("keeps a lower token limit the caller set", async () => {
    server.enqueue(anthropicMessage([{ type: "text", text: "好" }]));
    await completeOnce("点我一下", claude({ maxTokens: 80 }));
    expect(server.requests[0].json.max_tokens).toBe(80);
  });
});
