import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { AppSettings } from "../state/types";
import { failure, geminiReply, geminiStream } from "../tests/servers/replies.mjs";
import { startScriptedServer, type ScriptedServer } from "../tests/servers/scripted.mjs";
import { streamChatReply } from "./entry";
import { collect } from "./testing/harness";
import { settingsWith } from "./testing/settings";

let server: ScriptedServer;
beforeAll(async () => {
  server = await startScriptedServer();
});
afterAll(() => server.close());
beforeEach(() => server.reset());

function gemini(partial: Partial<AppSettings> = {}): AppSettings {
  return settingsWith({
    aiProvider: "gemini",
    baseUrl: `${server.url}/v1beta/`,
    apiKey: "AIza key&x",
    model: "gemini-2.5-flash",
    streamOutput: true,
    temperature: 0.4,
    maxTokens: 8192,
    personality: "professional",
    customSkills: [],
    ...partial,
  });
}

describe("Gemini client", () => {
  it("streams from streamGenerateContent with the key, then alt=sse", async () => {
    server.enqueue(geminiStream(["你", "好"], { unterminatedTail: "丢掉" }));
    const seen: string[] = [];
    const outcome = await collect(
      streamChatReply("问", [{ role: "assistant", content: "答过" }, { role: "user", content: "又问" }], gemini(), (p) => seen.push(p)),
    );
    expect(outcome).toEqual({ pieces: ["你", "好"], text: "你好" });
    expect(seen).toEqual([]);
    const [request] = server.requests;
    expect(request.path).toBe("/v1beta/models/gemini-2.5-flash:streamGenerateContent");
    expect(request.query).toBe("?key=AIza+key%26x&alt=sse");
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.json).toEqual({
      contents: [
        { role: "user", parts: [{ text: expect.stringContaining("A.I.") }] },
        { role: "model", parts: [{ text: "好的，我会按这个角色设定回复。" }] },
        { role: "model", parts: [{ text: "答过" }] },
        { role: "user", parts: [{ text: "又问" }] },
        { role: "user", parts: [{ text: "问" }] },
      ],
      generationConfig: { temperature: 0.4, maxOutputTokens: 8192 },
    });
  });

  it("encodes the model as one path segment and puts the image after the text", async () => {
    server.enqueue(geminiReply(["一", "二"]));
    const image = { dataUrl: "data:image/png;base64,AAAA", mimeType: "image/png", base64: "AAAA" };
    const outcome = await collect(
      streamChatReply("图", [], gemini({ model: "a/b c", streamOutput: false, personality: "custom", customPrompt: "" }), undefined, undefined, image),
    );
    expect(outcome.pieces).toEqual(["一二"]);
    const [request] = server.requests;
    expect(request.path).toBe("/v1beta/models/a%2Fb%20c:generateContent");
    expect(request.query).toBe("?key=AIza+key%26x");
    expect(request.json.contents[0]).toEqual({ role: "user", parts: [{ text: "" }] });
    expect(request.json.contents.at(-1)).toEqual({
      role: "user",
      parts: [{ text: "图" }, { inlineData: { mimeType: "image/png", data: "AAAA" } }],
    });
  });

  it.each<[string, number, unknown, string]>([
    ["quota", 429, { error: { code: 429, message: "Resource exhausted", status: "RESOURCE_EXHAUSTED" } }, "Gemini 额度不足或请求过于频繁"],
    ["bad key", 400, { error: { code: 400, message: "API key not valid. Please pass a valid API key." } }, "Gemini API Key 无效或没有权限"],
    ["empty body", 503, "", "Gemini 请求失败：HTTP 503"],
    ["other", 500, { error: { message: "内部错误" } }, "Gemini 请求失败：内部错误"],
  ])("turns a failure (%s) into a short text", async (_, status, body, message) => {
    server.enqueue(failure(status, body));
    const outcome = await collect(streamChatReply("问", [], gemini()));
    expect(outcome.error.message).toBe(message);
  });

  it("warns without a key and sends nothing", async () => {
    const outcome = await collect(streamChatReply("问", [], gemini({ apiKey: "" })));
    expect(outcome.pieces).toEqual(["⚠️ 请先填写 Gemini API Key"]);
    expect(server.requests).toEqual([]);
  });

  it("ends with AbortError when stopped mid-stream", async () => {
    const controller = new AbortController();
    server.enqueue({ ...geminiStream(["一"]), hang: true });
    const outcome = await collect(
      (async function* () {
        for await (const piece of streamChatReply("问", [], gemini(), undefined, controller.signal)) {
          yield piece;
          controller.abort();
        }
      })(),
    );
    expect(outcome.pieces).toEqual(["一"]);
    expect(outcome.error).toMatchObject({ name: "AbortError", message: "请求已停止" });
  });

  it("ends the reply with the error an event carries, after the text before it", async () => {
    server.enqueue({
      chunks: [
        ...geminiStream(["前半"], { finished: false }).chunks!,
        'data: {"error":{"code":503,"message":"The model is overloaded.","status":"UNAVAILABLE"}}\r\n\r\n',
        ...geminiStream(["不该有"]).chunks!,
      ],
    });
    const outcome = await collect(streamChatReply("问", [], gemini()));
    expect(outcome.pieces).toEqual(["前半"]);
    expect(outcome.error?.message).toBe("Gemini 请求失败：The model is overloaded.");
  });

  // The body ends, or breaks, without the candidate that says why the reply finished; or it
  // finishes without any answer in it. None of it is a finished reply.
  const unfinished = geminiStream(["断开", "前"], { finished: false }).chunks!;
  const event = (value: unknown) => `data: ${JSON.stringify(value)}\r\n\r\n`;
  it.each<[string, boolean, object, string[], string | RegExp]>([
    ["the body ends early", true, { chunks: unfinished }, ["断开", "前"], "连接在回复结束前断开，回复不完整"],
    ["the connection breaks", true, { chunks: unfinished, destroy: true }, ["断开", "前"], /^连接在回复结束前断开，回复不完整（.+）$/],
    ["a piece is not JSON", true, { chunks: [...unfinished, "data: {\ufffd坏\r\n\r\n"] }, ["断开", "前"], "Gemini 返回了无法解析的内容：{\ufffd坏"],
    ["an HTML page", true, { chunks: ["<html><body>维护中</body></html>\n"] }, [], "Gemini 没有返回回复内容"],
    ["a finish without text", true, { chunks: [event({ candidates: [{ finishReason: "SAFETY" }] })] }, [], "Gemini 没有返回回复内容（SAFETY）"],
    ["a refused prompt", true, { chunks: [event({ promptFeedback: { blockReason: "PROHIBITED_CONTENT" } })] }, [], "Gemini 没有返回回复内容（PROHIBITED_CONTENT）"],
    ["a whole HTML page", false, { status: 200, body: "<html>维护中</html>" }, [], "Gemini 返回了无法解析的内容：<html>维护中</html>"],
    ["a whole reply without text", false, { status: 200, body: { candidates: [{ finishReason: "MAX_TOKENS" }] } }, [], "Gemini 没有返回回复内容（MAX_TOKENS）"],
  ])("fails when %s (streamed: %s)", async (_, streamOutput, script, pieces, message) => {
    server.enqueue(script);
    const outcome = await collect(streamChatReply("问", [], gemini({ streamOutput })));
    expect(outcome.pieces).toEqual(pieces);
    if (typeof message === "string") expect(outcome.error?.message).toBe(message);
    else expect(outcome.error?.message).toMatch(message);
  });

  it("never shows the key when the request cannot be made", async () => {
    const outcome = await collect(streamChatReply("问", [], gemini({ baseUrl: "http://[bad host", apiKey: "AIzaSECRET" })));
    expect(outcome.error).toBeInstanceOf(Error);
    expect(String(outcome.error.message)).not.toContain("AIzaSECRET");
  });
});
