import { copyProfile } from "../factories";
import { applyProfile, flatAiKeys } from "../profiles";
import { cleanBaseUrl, isText, newId } from "../values";
import type { AiProfile, AppSettings, AppState } from "../types";
import type { Change } from "./change";

function listCopy<T>(value: T): T {
  return (Array.isArray(value) ? [...value] : value) as T;
}

export function updateSettings(s: AppState, partial: Partial<AppSettings>): Change {
  const cleaned: Partial<AppSettings> = { ...partial };
  if (isText(cleaned.baseUrl)) cleaned.baseUrl = cleanBaseUrl(cleaned.baseUrl);
  if (isText(cleaned.model)) cleaned.model = cleaned.model.trim();
  const next: AppSettings = { ...s.settings, ...cleaned };
  // A key that is present without a value still counts: callers clear fields that way.
  if (flatAiKeys.some((key) => key in partial)) {
    next.aiProfiles = next.aiProfiles.map((p) =>
      p.id === next.activeAiProfileId
        ? {
            ...p,
            aiProvider: next.aiProvider,
            apiKey: next.apiKey,
            baseUrl: next.baseUrl,
            model: next.model,
            favoriteModels: listCopy(next.favoriteModels),
            aiApiMode: next.aiApiMode,
          }
        : p,
    );
  }
  return { settings: next };
}

function withProfile(settings: AppSettings, profiles: AiProfile[], active: AiProfile): Change {
  return { settings: applyProfile({ ...settings, aiProfiles: profiles }, active) };
}

export function switchAiProfile(s: AppState, profileId: string): Change {
  const profile = s.settings.aiProfiles.find((p) => p.id === profileId);
  return profile ? withProfile(s.settings, s.settings.aiProfiles, profile) : null;
}

export function addAiProfile(s: AppState): Change {
  const settings = s.settings;
  const source = settings.aiProfiles.find((p) => p.id === settings.activeAiProfileId) ?? settings;
  const profile: AiProfile = {
    id: newId(),
    name: `AI 配置 ${settings.aiProfiles.length + 1}`,
    aiProvider: source.aiProvider,
    apiKey: source.apiKey,
    baseUrl: source.baseUrl,
    model: source.model,
    favoriteModels: listCopy(source.favoriteModels),
    aiApiMode: source.aiApiMode,
  };
  return withProfile(settings, [...settings.aiProfiles, profile], profile);
}

export function duplicateAiProfile(s: AppState, profileId: string): Change {
  const original = s.settings.aiProfiles.find((p) => p.id === profileId);
  if (!original) return null;
  const copy = { ...copyProfile(original), id: newId(), name: `${original.name} 副本` };
  return withProfile(s.settings, [...s.settings.aiProfiles, copy], copy);
}

export function removeAiProfile(s: AppState, profileId: string): Change {
  const settings = s.settings;
  if (settings.aiProfiles.length <= 1) return null;
  const left = settings.aiProfiles.filter((p) => p.id !== profileId);
  const active = profileId === settings.activeAiProfileId
    ? left[0]
    : left.find((p) => p.id === settings.activeAiProfileId) ?? left[0];
  return withProfile(settings, left, active);
}
