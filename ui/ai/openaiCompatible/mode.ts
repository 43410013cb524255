import type { AppSettings } from "../../state/types";
import { apiBase } from "../providers";

export type ApiMode = "chat" | "responses";

type ModeSettings = Pick<AppSettings, "aiProvider" | "baseUrl" | "model" | "aiApiMode">;

const officialBase = /^https:\/\/api\.openai\.com\/v\d+/i;

/** An address of OpenAI's own API ("https://api.openai.com/v1…"). */
export function isOfficialOpenAiBase(base: string): boolean {
  return officialBase.test(base);
}

export function isGpt5Family(model: string): boolean {
  return /^gpt-5/i.test(model);
}

// "gpt-5" and its point releases; "gpt-5-mini" and the like accept the usual sampling keys.
export function isGpt5Exact(model: string): boolean {
  return /^gpt-5(\.|$)/i.test(model);
}

export function isUnofficialOpenAiBase(settings: ModeSettings): boolean {
  if (settings.aiProvider !== "openai") return false;
  const base = apiBase(settings);
  return base !== "" && !isOfficialOpenAiBase(base);
}

export function resolveApiMode(settings: ModeSettings): ApiMode {
  if (settings.aiApiMode === "chat" || settings.aiApiMode === "responses") return settings.aiApiMode;
  if (isUnofficialOpenAiBase(settings)) return "chat";
  return isGpt5Family(settings.model) ? "responses" : "chat";
}
