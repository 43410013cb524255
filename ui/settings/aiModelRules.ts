// The AI page's derived texts and its one rule for the API mode.
import { isOfficialOpenAiBase } from "../ai/openaiCompatible/mode";
import { apiBase, providerOf } from "../ai/providers";
import type { AiApiMode, AppSettings } from "../state/types";

const officialHost = /^https:\/\/api\.openai\.com(\/|$)/i;

export function endpointDescription(settings: Pick<AppSettings, "aiProvider" | "baseUrl">): string {
  const base = apiBase(settings);
  if (base === "") return "未配置 Base URL";
  if (isOfficialOpenAiBase(base)) return "官方 OpenAI 接口";
  return `第三方兼容接口：${base}`;
}

export function profileSummary(settings: AppSettings): string {
  const row = providerOf(settings.aiProvider);
  const model = settings.model || "未填写模型";
  const endpoint =
    settings.aiProvider === "anthropic"
      ? "官方 SDK"
      : settings.aiProvider === "gemini"
        ? settings.baseUrl || row.defaultBaseUrl
        : apiBase(settings) || "未配置 Base URL";
  const key = !row.needsApiKey ? "可无 Key" : (settings.apiKey ?? "").trim() === "" ? "Key 未填写" : "Key 已填写";
  return [row.label, model, endpoint, key].join(" · ");
}

/** Typing a base on OpenAI's own host keeps "auto"; any other host needs Chat Completions. */
export function apiModeForBase(text: string, mode: AiApiMode): AiApiMode {
  const trimmed = text.trim();
  if (mode !== "auto" || trimmed === "") return mode;
  return officialHost.test(trimmed) ? "auto" : "chat";
}

export const budgetSizes = [4000, 8000, 16000, 32000, 64000, 128000] as const;

/** What a typed budget stores: empty, zero or not a number counts as 500. */
export function budgetOf(text: string): number {
  const n = Number(text);
  if (text.trim() === "" || !Number.isFinite(n) || n === 0) return 500;
  return Math.min(128000, Math.max(500, n));
}
