// API keys travel only between a window's memory and the system credential store, through
// three native commands. Nothing here logs or stores a key; a failed command's text comes
// from the native side and names no key.

import { invoke, isInApp } from "../app/bridge";
import type { AiProfile, AppSettings } from "./types";

/** The credential store's name for a profile's key. */
export function apiKeyName(profileId: string): string {
  return `ai-profile:${profileId}:api-key`;
}

export function profilesOf(settings: AppSettings): AiProfile[] {
  return Array.isArray(settings.aiProfiles) ? settings.aiProfiles : [];
}

/** The key a profile stands for: the active one falls back to the flat key when its own is empty. */
export function profileKey(settings: AppSettings, profile: AiProfile): string {
  const own = typeof profile.apiKey === "string" ? profile.apiKey : "";
  if (profile.id !== settings.activeAiProfileId) return own;
  return own || (typeof settings.apiKey === "string" ? settings.apiKey : "");
}

/** Writes a key; an empty key removes the credential instead of storing an empty one. */
export async function storeSecret(name: string, key: string): Promise<void> {
  if (!isInApp()) return;
  if (key) await invoke("set_secret", { key: name, value: key });
  else await invoke("delete_secret", { key: name });
}

/** The stored key, or the empty text when there is none. */
export async function readSecret(name: string): Promise<string> {
  if (!isInApp()) return "";
  const value = await invoke<string | null>("get_secret", { key: name });
  return typeof value === "string" ? value : "";
}

/** Tells every window, this one included, to re-read the stored state; does not wait. */
export function emitStoreUpdated(): void {
  if (!isInApp()) return;
  invoke("emit_store_updated").catch(() => {
    // The windows catch up on the next storage event.
  });
}

/** Waits for every promise; fails with the first failure in list order. */
export async function allOrFirstFailure<T>(promises: Promise<T>[]): Promise<T[]> {
  const results = await Promise.allSettled(promises);
  for (const r of results) if (r.status === "rejected") throw r.reason;
  return results.map((r) => (r as PromiseFulfilledResult<T>).value);
}
