import { beforeEach, describe, expect, it } from "vitest";
import type { AiProviderId, AppSettings, MemoryItem } from "../state/types";
import { anthropicStream, chatCompletion, failure, geminiReply } from "../tests/servers/replies.mjs";
import type { ScriptedResponse } from "../tests/servers/scripted.mjs";
import { completeOnce, streamChatReply, testConnection } from "./entry";
import { extractMemories } from "./memoryExtraction";
import { useClaudeServer } from "./testing/claudeServer";
import { collect } from "./testing/harness";
import { settingsWith } from "./testing/settings";

const server = useClaudeServer();
beforeEach(() => server.reset());

function on(aiProvider: string, partial: Partial<AppSettings> = {}): AppSettings {
  return settingsWith({
    aiProvider: aiProvider as AiProviderId,
    baseUrl: server.url,
    apiKey: "k",
    model: "gpt-4o-mini",
    streamOutput: false,
    personality: "cute",
    customSkills: [],
    ...partial,
  });
}

describe("routing by provider", () => {
  const compat: ScriptedResponse = chatCompletion("好");
  it.each<[string, ScriptedResponse, string]>([
    ["nibbo", compat, "/v1/chat/completions"],
    ["openai", compat, "/v1/chat/completions"],
    ["deepseek", compat, "/chat/completions"],
    ["ollama", compat, "/v1/chat/completions"],
    ["custom", compat, "/v1/chat/completions"],
    ["gemini", geminiReply(["好"]), "/models/gpt-4o-mini:generateContent"],
    ["anthropic", anthropicStream(["好"]), "/v1/messages"],
    ["bard", anthropicStream(["好"]), "/v1/messages"],
  ])("%s goes to %s", async (provider, reply, path) => {
    server.enqueue(reply);
    const outcome = await collect(streamChatReply("问", [], on(provider)));
    expect(outcome).toEqual({ pieces: ["好"], text: "好" });
    expect(server.requests.map((r) => r.path)).toEqual([path]);
  });

  it("warns with the first row's label for an unknown id without a key", async () => {
    const outcome = await collect(streamChatReply("问", [], on("bard", { apiKey: "" })));
    expect(outcome.pieces).toEqual(["⚠️ 请先在设置中填写 Nibbo服务器 API Key"]);
    expect(await completeOnce("问", on("bard"))).toBe("");
    expect(server.requests).toEqual([]);
  });

  it("completes once without streaming and with the system prompt", async () => {
    server.enqueue(chatCompletion("一句"));
    expect(await completeOnce("点我", on("custom", { streamOutput: true, maxTokens: 80 }))).toBe("一句");
    const [request] = server.requests;
    expect(request.json).toMatchObject({ max_tokens: 80, stream: false });
    expect(request.json.messages.map((m: { role: string }) => m.role)).toEqual(["system", "user"]);
    expect(request.json.messages[1].content).toBe("点我");
  });
});

describe("testConnection", () => {
  it.each<[string, Partial<AppSettings>, string]>([
    ["anthropic", { apiKey: "   " }, "请先填写 Claude API Key"],
    ["gemini", { apiKey: "" }, "请先填写 Gemini API Key"],
    ["custom", { baseUrl: "" }, "请先填写 自定义兼容接口 Base URL"],
    ["custom", { baseUrl: " " }, "请先填写 自定义兼容接口 Base URL"],
  ])("%s %j fails before any request", async (provider, partial, message) => {
    await expect(testConnection(on(provider, partial))).rejects.toThrow(message);
    expect(server.requests).toEqual([]);
  });

  it("asks the fixed question with at most 64 tokens and returns the trimmed reply", async () => {
    server.enqueue(chatCompletion(" 连接正常 \n"));
    expect(await testConnection(on("nibbo", { streamOutput: true, maxTokens: 8192 }))).toBe("连接正常");
    expect(server.requests).toHaveLength(1);
    const { json } = server.requests[0];
    expect(json.messages.at(-1)).toEqual({ role: "user", content: "请只回复“连接正常”。" });
    expect(json).toMatchObject({ model: "gpt-4o-mini", max_tokens: 64, stream: false });
  });

  it("sends for Ollama without a key", async () => {
    server.enqueue(chatCompletion("连接正常"));
    expect(await testConnection(on("ollama", { apiKey: "" }))).toBe("连接正常");
    expect(server.requests[0].headers).not.toHaveProperty("authorization");
  });

  it("fails on a blank reply and passes request errors on", async () => {
    server.enqueue(chatCompletion("  "));
    await expect(testConnection(on("custom"))).rejects.toThrow("自定义兼容接口 没有返回内容，请检查模型名称");
    server.enqueue(failure(401, ""));
    await expect(testConnection(on("custom"))).rejects.toThrow("自定义兼容接口 API Key 无效或没有权限\n\n请求阶段：chat，HTTP 401");
  });
});

const promptHead = [
  "你是一个本地长期记忆提炼器。",
  "请从这轮对话中提炼值得长期保存的用户信息，只保存稳定、以后有帮助的内容。",
  "可以保存：Pebblo性格设定、用户与Pebblo的关系设定、用户长期目标、用户偏好、身份/背景事实、长期习惯、明确要求。",
  "不要保存：临时问题、一次性任务、敏感密钥、银行卡/身份证/密码、无意义寒暄。",
  "如果没有值得保存的信息，返回 []。",
  "只返回 JSON 数组，不要 Markdown，不要解释。",
  "kind 可选值：personality=Pebblo性格/说话方式，relationship=用户与Pebblo关系，goal=用户长期目标，preference=用户偏好，fact=稳定事实，habit=长期习惯，note=其他备注。",
  '数组项格式：{"kind":"personality|relationship|goal|preference|fact|habit|note","content":"一句中文记忆","confidence":0.8}',
  "",
].join("\n");

function memory(i: number): MemoryItem {
  return { id: `m${i}`, kind: "fact", content: `记忆${i}`, confidence: 0.8, createdAt: i, updatedAt: i };
}

describe("extractMemories", () => {
  it.each([
    ["", "回复"],
    ["  ", "回复"],
    ["我叫小明", " \n"],
  ])("makes no request for %j / %j", async (userText, replyText) => {
    expect(await extractMemories(userText, replyText, [], on("custom"))).toEqual([]);
    expect(server.requests).toEqual([]);
  });

  it.each<[string, MemoryItem[], string]>([
    ["no memories", [], "已有记忆：\n无"],
    ["21 memories", Array.from({ length: 21 }, (_, i) => memory(i)), `已有记忆：\n${Array.from({ length: 20 }, (_, i) => `- 记忆${i}`).join("\n")}`],
  ])("asks once with the fixed prompt (%s)", async (_, memories, known) => {
    server.enqueue(chatCompletion('```json\n[{"kind":"fact","content":"用户叫小明","confidence":0.9}]\n```'));
    const found = await extractMemories("我叫小明", "你好小明", memories, on("nibbo", { streamOutput: true, temperature: 0.9 }));
    expect(found).toEqual([{ kind: "fact", content: "用户叫小明", confidence: 0.9 }]);
    expect(server.requests).toHaveLength(1);
    const { json } = server.requests[0];
    expect(json.messages.at(-1).content).toBe(`${promptHead}\n${known}\n\n用户：我叫小明\n助手：你好小明`);
    expect(json).toMatchObject({ max_tokens: 500, temperature: 0.2, stream: false });
  });

  it("rejects when the request fails or the answer is not JSON", async () => {
    server.enqueue(failure(500, "boom"));
    await expect(extractMemories("我叫小明", "好", [], on("custom"))).rejects.toThrow("请求阶段：chat，HTTP 500");
    server.enqueue(chatCompletion("[不是 JSON]"));
    await expect(extractMemories("我叫小明", "好", [], on("custom"))).rejects.toThrow(SyntaxError);
  });
});
