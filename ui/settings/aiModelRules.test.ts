import { describe, expect, it } from "vitest";
import { initialState } from "../state/createStore";
import type { AiApiMode, AiProviderId, AppSettings } from "../state/types";
import { apiModeForBase, budgetOf, endpointDescription, profileSummary } from "./aiModelRules";

const settings = (over: Partial<AppSettings>): AppSettings => ({ ...initialState().settings, ...over });

describe("AI page rules", () => {
  it.each<[AiProviderId, string, string]>([
    ["custom", "", "未配置 Base URL"],
    ["openai", "https://api.openai.com/v1", "官方 OpenAI 接口"],
    ["openai", "HTTPS://API.OPENAI.COM/v2", "官方 OpenAI 接口"],
    ["openai", "https://api.openai.com/vx", "第三方兼容接口：https://api.openai.com/vx/v1"],
    ["openai", "https://x.example/v1", "第三方兼容接口：https://x.example/v1"],
  ])("endpoint of %s %s: %s", (aiProvider, baseUrl, text) => {
    expect(endpointDescription({ aiProvider, baseUrl })).toBe(text);
  });

  it.each<[Partial<AppSettings>, string]>([
    [{ aiProvider: "anthropic", model: "m", apiKey: "k" }, "Claude · m · 官方 SDK · Key 已填写"],
    [{ aiProvider: "gemini", model: "g", baseUrl: "", apiKey: "" }, "Gemini · g · https://generativelanguage.googleapis.com/v1beta · Key 未填写"],
    [{ aiProvider: "ollama", model: "llama3.1", baseUrl: "" }, "Ollama · llama3.1 · http://localhost:11434/v1 · 可无 Key"],
    [{ aiProvider: "openai", model: "x", apiKey: "   " }, "OpenAI 兼容 · x · https://api.openai.com/v1 · Key 未填写"],
    [{ aiProvider: "custom", model: "", baseUrl: "" }, "自定义兼容接口 · 未填写模型 · 未配置 Base URL · 可无 Key"],
  ])("summary of %j", (over, text) => {
    expect(profileSummary(settings(over))).toBe(text);
  });

  it.each<[string, AiApiMode, AiApiMode]>([
    ["https://api.openai.com/", "auto", "auto"],
    ["https://api.openai.com", "auto", "auto"],
    ["HTTPS://API.OPENAI.COM/v1", "auto", "auto"],
    ["https://api.openai.com.example/v1", "auto", "chat"],
    ["http://api.openai.com/v1", "auto", "chat"],
    ["https://x.example", "responses", "responses"],
    ["   ", "auto", "auto"],
    ["   ", "chat", "chat"],
  ])("mode for base %j from %s: %s", (text, mode, out) => {
    expect(apiModeForBase(text, mode)).toBe(out);
  });

  it.each([
    ["8000", 8000],
    ["200000", 128000],
    ["", 500],
    ["0", 500],
    ["abc", 500],
    ["8", 500],
  ])("a typed budget %j stores %d", (text, n) => {
    expect(budgetOf(text)).toBe(n);
  });
});
