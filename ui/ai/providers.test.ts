import { describe, expect, it } from "vitest";
import type { AiProviderId } from "../state/types";
import { isGpt5Exact, isGpt5Family, isUnofficialOpenAiBase, resolveApiMode } from "./openaiCompatible/mode";
import { aiProviders, apiBase, isOpenAiCompatible, providerOf, rawBase } from "./providers";
import { pebbloServerUrl, serverUrlFrom } from "./server";
import { settingsWith } from "./testing/settings";

describe("provider table", () => {
  it("lists the seven providers in the settings page's order", () => {
    expect(aiProviders.map((row) => [row.id, row.label, row.needsApiKey])).toEqual([
      ["nibbo", "Nibbo服务器", true],
      ["anthropic", "Claude", true],
      ["openai", "OpenAI 兼容", true],
      ["deepseek", "DeepSeek", true],
      ["gemini", "Gemini", true],
      ["ollama", "Ollama", false],
      ["custom", "自定义兼容接口", false],
    ]);
  });

  it.each([
    ["", "nibbo"],
    [undefined, "nibbo"],
    ["bard", "nibbo"],
    ["Gemini", "nibbo"],
    ["gemini", "gemini"],
  ])("providerOf(%j) is the %s row", (id, expected) => {
    expect(providerOf(id).id).toBe(expected);
  });

  it("sends exactly the five compatible providers through the proxy", () => {
    expect(aiProviders.filter((row) => isOpenAiCompatible(row.id)).map((row) => row.id)).toEqual([
      "nibbo",
      "openai",
      "deepseek",
      "ollama",
      "custom",
    ]);
    expect(isOpenAiCompatible("unknown")).toBe(false);
  });
});

describe("base URLs", () => {
  const nibboDefault = `${pebbloServerUrl}/v1`;
  it.each<[AiProviderId, string, string, string]>([
    // provider, baseUrl, rawBase, apiBase
    ["openai", "", "https://api.openai.com/v1", "https://api.openai.com/v1"],
    ["nibbo", "", nibboDefault, nibboDefault],
    ["deepseek", "", "https://api.deepseek.com", "https://api.deepseek.com"],
    ["ollama", "", "http://localhost:11434/v1", "http://localhost:11434/v1"],
    ["gemini", "", "https://generativelanguage.googleapis.com/v1beta", "https://generativelanguage.googleapis.com/v1beta/v1"],
    ["custom", "", "", ""],
    ["anthropic", "", "", ""],
    ["custom", "   ", "", ""],
    ["custom", "  https://x.test/api/  ", "https://x.test/api", "https://x.test/api/v1"],
    ["custom", "https://x.test/v1/chat/completions/", "https://x.test/v1/chat/completions", "https://x.test/v1"],
    ["custom", "https://x.test/V2/Chat/Completions", "https://x.test/V2/Chat/Completions", "https://x.test/V2"],
    ["custom", "https://x.test/chat/completions/chat/completions", "https://x.test/chat/completions/chat/completions", "https://x.test/chat/completions/v1"],
    ["custom", "https://x.test///", "https://x.test", "https://x.test/v1"],
    ["custom", "https://x.test/openai", "https://x.test/openai", "https://x.test/openai/v1"],
    ["custom", "https://x.test/v1/openai", "https://x.test/v1/openai", "https://x.test/v1/openai"],
    ["custom", "https://x.test/api/v3", "https://x.test/api/v3", "https://x.test/api/v3"],
    ["custom", "https://x.test/v1beta", "https://x.test/v1beta", "https://x.test/v1beta/v1"],
    ["custom", "https://x.test/dev1", "https://x.test/dev1", "https://x.test/dev1/v1"],
    ["deepseek", "https://api.deepseek.com/chat/completions", "https://api.deepseek.com/chat/completions", "https://api.deepseek.com"],
    ["deepseek", "https://proxy.test/deepseek", "https://proxy.test/deepseek", "https://proxy.test/deepseek"],
  ])("%s with baseUrl %j", (aiProvider, baseUrl, raw, api) => {
    const settings = { aiProvider, baseUrl };
    expect(rawBase(settings)).toBe(raw);
    expect(apiBase(settings)).toBe(api);
  });
});

describe("maker's server address", () => {
  it.each([
    [undefined, "https://pebblo.invalid"],
    ["", "https://pebblo.invalid"],
    ["https://api.pebblo.test/", "https://api.pebblo.test"],
    ["  https://api.pebblo.test  ", "https://api.pebblo.test"],
    // The user's token travels there: plain http only to this machine.
    ["http://api.pebblo.test", "https://pebblo.invalid"],
    ["http://127.0.0.1:8787", "http://127.0.0.1:8787"],
    ["http://localhost:8787/", "http://localhost:8787"],
    ["ftp://127.0.0.1", "https://pebblo.invalid"],
    ["not a url", "https://pebblo.invalid"],
  ])("%j gives %s", (configured, expected) => {
    expect(serverUrlFrom(configured)).toBe(expected);
  });
});

describe("API mode", () => {
  it.each([
    ["gpt-5", true, true],
    ["GPT-5.1", true, true],
    ["gpt-5-mini", true, false],
    ["gpt-5o", true, false],
    ["gpt-4o", false, false],
    ["my-gpt-5", false, false],
  ])("%s: family %s, exact %s", (model, family, exact) => {
    expect(isGpt5Family(model)).toBe(family);
    expect(isGpt5Exact(model)).toBe(exact);
  });

  it.each<[AiProviderId, string, string, "auto" | "chat" | "responses", "chat" | "responses", boolean]>([
    // provider, baseUrl, model, aiApiMode, resolved mode, unofficial
    ["openai", "", "gpt-5", "auto", "responses", false],
    ["openai", "https://API.OpenAI.com/v2", "gpt-5", "auto", "responses", false],
    ["openai", "https://api.openai.com", "gpt-4o", "auto", "chat", false],
    ["openai", "https://proxy.test/v1", "gpt-5", "auto", "chat", true],
    ["openai", "http://api.openai.com/v1", "gpt-5", "auto", "chat", true],
    ["openai", "https://proxy.test/v1", "gpt-5", "responses", "responses", true],
    ["nibbo", "", "gpt-5.5", "auto", "responses", false],
    ["custom", "https://proxy.test", "gpt-5-mini", "auto", "responses", false],
    ["custom", "https://proxy.test", "gpt-5", "chat", "chat", false],
    ["deepseek", "", "deepseek-chat", "auto", "chat", false],
  ])("%s %j %s %s → %s", (aiProvider, baseUrl, model, aiApiMode, mode, unofficial) => {
    const settings = settingsWith({ aiProvider, baseUrl, model, aiApiMode });
    expect(resolveApiMode(settings)).toBe(mode);
    expect(isUnofficialOpenAiBase(settings)).toBe(unofficial);
  });
});
