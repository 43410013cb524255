import { aiApiModes, aiProviderIds, defaultAiProfile, defaultAiProfileId } from "./defaults";
import { copyProfile } from "./factories";
import { cleanBaseUrl, fieldsOf, isNonBlankText, isText, newId, oneOf, textOr } from "./values";
import type { AiProfile, AppSettings, FlatAiKey } from "./types";

export const flatAiKeys: readonly FlatAiKey[] = [
  "aiProvider",
  "apiKey",
  "baseUrl",
  "model",
  "favoriteModels",
  "aiApiMode",
];

/** Non-blank text entries of a list, untrimmed and in order; null when it is no list. */
export function modelList(value: unknown): string[] | null {
  return Array.isArray(value) ? value.filter(isNonBlankText) : null;
}

export function profileFromSettings(settings: AppSettings, id: string = defaultAiProfileId): AiProfile {
  return {
    id,
    name: settings.aiProvider === "anthropic" ? "默认 Claude" : "默认 AI 配置",
    aiProvider: settings.aiProvider,
    apiKey: settings.apiKey,
    baseUrl: settings.baseUrl,
    model: settings.model,
    favoriteModels: Array.isArray(settings.favoriteModels) ? [...settings.favoriteModels] : [],
    aiApiMode: settings.aiApiMode,
  };
}

/** The settings with this profile active; its fields are mirrored into the flat AI keys. */
export function applyProfile(settings: AppSettings, profile: AiProfile): AppSettings {
  return {
    ...settings,
    activeAiProfileId: profile.id,
    aiProvider: profile.aiProvider,
    apiKey: profile.apiKey,
    baseUrl: profile.baseUrl,
    model: profile.model,
    favoriteModels: [...profile.favoriteModels],
    aiApiMode: profile.aiApiMode,
  };
}

/** `reading` as in `normaliseSettings`: stored texts stay as the pages stored them, blank or not. */
export function normaliseProfile(
  value: unknown,
  fallback: AiProfile = copyProfile(defaultAiProfile),
  reading: "import" | "stored" = "import",
): AiProfile {
  const v = fieldsOf(value);
  const stored = reading === "stored";
  return {
    id: isText(v.id) && v.id !== "" ? v.id : newId(),
    name: stored && isText(v.name) ? v.name : isNonBlankText(v.name) ? v.name.trim() : fallback.name,
    aiProvider: oneOf(v.aiProvider, aiProviderIds) ? v.aiProvider : fallback.aiProvider,
    apiKey: v.apiKey === undefined || v.apiKey === null ? fallback.apiKey : textOr(v.apiKey, ""),
    baseUrl: isText(v.baseUrl) ? (stored ? v.baseUrl : cleanBaseUrl(v.baseUrl)) : fallback.baseUrl,
    model: isText(v.model) ? (stored ? v.model : v.model.trim()) : fallback.model,
    favoriteModels: modelList(v.favoriteModels) ?? [...fallback.favoriteModels],
    aiApiMode: oneOf(v.aiApiMode, aiApiModes) ? v.aiApiMode : fallback.aiApiMode,
  };
}
