import type { AiProviderId, AppSettings } from "../state/types";
import { pebbloServerUrl } from "./server";

export interface AiProviderInfo {
  id: AiProviderId;
  label: string;
  keyPlaceholder: string;
  defaultBaseUrl: string;
  defaultModel: string;
  models: string[];
  needsApiKey: boolean;
}

// Order matters: the AI settings page lists the providers in this order, and the first row
// stands in for any unknown id.
export const aiProviders: readonly AiProviderInfo[] = [
  {
    id: "nibbo",
    label: "Nibbo服务器",
    keyPlaceholder: "朋友测试令牌",
    defaultBaseUrl: `${pebbloServerUrl}/v1`,
    defaultModel: "gpt-4o-mini",
    models: ["gpt-4o-mini", "gpt-4o", "gpt-4.1-mini", "gpt-5.5"],
    needsApiKey: true,
  },
  {
    id: "anthropic",
    label: "Claude",
    keyPlaceholder: "sk-ant-...",
    defaultBaseUrl: "",
    defaultModel: "claude-haiku-4-5-20251001",
    models: ["claude-haiku-4-5-20251001", "claude-sonnet-4-20250514"],
    needsApiKey: true,
  },
  {
    id: "openai",
    label: "OpenAI 兼容",
    keyPlaceholder: "sk-...",
    defaultBaseUrl: "https://api.openai.com/v1",
    defaultModel: "gpt-4o-mini",
    models: ["gpt-4o-mini", "gpt-4o", "gpt-4.1-mini"],
    needsApiKey: true,
  },
  {
    id: "deepseek",
    label: "DeepSeek",
    keyPlaceholder: "sk-...",
    defaultBaseUrl: "https://api.deepseek.com",
    defaultModel: "deepseek-chat",
    models: ["deepseek-chat", "deepseek-reasoner"],
    needsApiKey: true,
  },
  {
    id: "gemini",
    label: "Gemini",
    keyPlaceholder: "AIza...",
    defaultBaseUrl: "https://generativelanguage.googleapis.com/v1beta",
    defaultModel: "gemini-2.5-flash",
    models: ["gemini-2.5-flash", "gemini-2.5-pro", "gemini-2.0-flash"],
    needsApiKey: true,
  },
  {
    id: "ollama",
    label: "Ollama",
    keyPlaceholder: "本地服务通常不需要 API Key",
    defaultBaseUrl: "http://localhost:11434/v1",
    defaultModel: "llama3.1",
    models: ["llama3.1", "qwen2.5", "mistral"],
    needsApiKey: false,
  },
  {
    id: "custom",
    label: "自定义兼容接口",
    keyPlaceholder: "按服务商要求填写",
    defaultBaseUrl: "",
    defaultModel: "",
    models: [],
    needsApiKey: false,
  },
];

type BaseSettings = Pick<AppSettings, "aiProvider" | "baseUrl">;

export function providerOf(id: unknown): AiProviderInfo {
  return aiProviders.find((row) => row.id === id) ?? aiProviders[0];
}

const compatibleIds: ReadonlySet<unknown> = new Set(["nibbo", "openai", "deepseek", "ollama", "custom"]);

export function isOpenAiCompatible(id: unknown): boolean {
  return compatibleIds.has(id);
}

export function rawBase(settings: BaseSettings): string {
  // Blanks in baseUrl do not fall back to the default: the choice is made before trimming.
  const chosen =
    typeof settings.baseUrl === "string" && settings.baseUrl !== ""
      ? settings.baseUrl
      : providerOf(settings.aiProvider).defaultBaseUrl;
  return chosen.trim().replace(/\/+$/, "");
}

export function apiBase(settings: BaseSettings): string {
  const t = rawBase(settings).replace(/\/chat\/completions$/i, "");
  if (t === "") return "";
  if (settings.aiProvider === "deepseek") return t;
  if (/\/v\d+\/?$/i.test(t) || /\/v\d+\//i.test(t)) return t;
  return `${t}/v1`;
}
