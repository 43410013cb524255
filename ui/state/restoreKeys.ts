import type { AppSettings } from "./types";

/**
 * API keys live only in memory, so settings read back from web storage carry
 * empty keys. Each profile gets back the key this window held for the same
 * id; a profile the window never saw stays empty until the keys are loaded.
 */
export function restoreKeys(before: AppSettings, after: AppSettings): AppSettings {
  if (!Array.isArray(after.aiProfiles)) return after;
  const held = new Map<string, string>();
  for (const p of Array.isArray(before.aiProfiles) ? before.aiProfiles : []) {
    if (p && typeof p.id === "string") held.set(p.id, p.apiKey);
  }
  const aiProfiles = after.aiProfiles.map((p) => (p.apiKey ? p : { ...p, apiKey: held.get(p.id) || "" }));
  const active = aiProfiles.find((p) => p.id === after.activeAiProfileId) ?? aiProfiles[0];
  return { ...after, aiProfiles, apiKey: active?.apiKey || after.apiKey };
}
