// One window's side of the key sync. Every window holds the keys in memory and may hold an
// old one: the settings window can have saved a new key that this window has not read yet.
// So each window remembers, per profile, the key it last read from or wrote to the credential
// store, and writes only keys that changed here since; every other key takes what is read,
// also when that is empty, so a key cleared elsewhere stays cleared.

import { defaultAiProfileId } from "./defaults";
import { allOrFirstFailure, apiKeyName, profileKey, profilesOf, readSecret, storeSecret } from "./apiKeys";
import { isInApp } from "../app/bridge";
import type { AppStoreHook } from "./createStore";
import type { AiProfile, AppSettings } from "./types";

/** Re-reads the shared stored state into a store; its merge keeps the keys held in memory. */
export async function rereadStore(store: AppStoreHook): Promise<void> {
  await store.persist.rehydrate();
}

export interface WindowKeys {
  /** Writes every profile's key (the settings save, the connection test, onboarding). */
  writeAllKeys(settings: AppSettings): Promise<void>;
  /** Writes the keys changed in this window, then reads every key back. One run at a time. */
  loadAllKeys(): Promise<void>;
  /** Takes the stored state over this window's own, keeping the keys in memory. */
  syncFromStorage(): Promise<void>;
  /**
   * A storage event: takes the stored state over and reloads the keys only when the stored
   * settings changed. Keys are written together with a change of the settings (the onboarding,
   * the reset) or followed by "store-updated" (the save), so a timer's tick reads no keyring.
   */
  followStorage(): Promise<void>;
  /** Removes the credentials of every profile this window knows of (the reset). */
  deleteAllProfileKeys(settings: AppSettings): Promise<void>;
  /** Removes the credentials of profiles this window knew that `settings` no longer holds (the save). */
  deleteRemovedProfileKeys(settings: AppSettings): Promise<void>;
}

export function createWindowKeys(store: AppStoreHook): WindowKeys {
  // Per profile id: the key last read from or written to the credential store by this window.
  const settled = new Map<string, string>();
  let takenOverSeen = store.settingsTakenOver();

  function baseline(id: string): string {
    return settled.get(id) ?? "";
  }

  function writeKeys(settings: AppSettings, profiles: AiProfile[]): Promise<void[]> {
    return allOrFirstFailure(
      profiles.map((p) => {
        const key = profileKey(settings, p);
        return storeSecret(apiKeyName(p.id), key).then(() => {
          settled.set(p.id, key);
        });
      }),
    );
  }

  function deleteKeys(ids: string[], after: (id: string) => void): Promise<void[]> {
    return allOrFirstFailure(ids.map((id) => storeSecret(apiKeyName(id), "").then(() => after(id))));
  }

  /** Lays keys read from the store over the window's profiles as they are now, by id. */
  function apply(read: Map<string, string>, heldAtRead: Map<string, string>): void {
    const now = store.getState().settings;
    const fromStore = new Set<string>();
    let changed = false;
    const aiProfiles = profilesOf(now).map((p) => {
      // Added while the reads were out: read with the next run.
      if (!read.has(p.id)) return p;
      // Typed while the reads were out: this window's change, written with the next run.
      if (profileKey(now, p) !== heldAtRead.get(p.id)) return p;
      const key = read.get(p.id)!;
      settled.set(p.id, key);
      fromStore.add(p.id);
      if (p.apiKey === key) return p;
      changed = true;
      return { ...p, apiKey: key };
    });
    const active = aiProfiles.find((p) => p.id === now.activeAiProfileId) ?? aiProfiles[0];
    const apiKey = !active ? now.apiKey : fromStore.has(active.id) ? active.apiKey : profileKey(now, active);
    // Nothing new: no update, so nothing is written to web storage at all.
    if (!changed && apiKey === now.apiKey) return;
    store.getState().updateSettings({ aiProfiles, apiKey });
  }

  async function loadOnce(): Promise<void> {
    const before = store.getState().settings;
    const edited = profilesOf(before).filter((p) => profileKey(before, p) !== baseline(p.id));
    if (edited.length > 0) await writeKeys(before, edited);
    const atRead = store.getState().settings;
    const heldAtRead = new Map(profilesOf(atRead).map((p) => [p.id, profileKey(atRead, p)] as const));
    const ids = [...heldAtRead.keys()];
    const keys = await allOrFirstFailure(ids.map((id) => readSecret(apiKeyName(id))));
    apply(new Map(ids.map((id, i) => [id, keys[i]] as const)), heldAtRead);
  }

  // Signals come in bursts (a running timer writes once a second): a run that is asked for
  // while one is going waits for it, and every ask meanwhile joins that one waiting run.
  let running: Promise<void> | null = null;
  let queued: Promise<void> | null = null;

  function loadAllKeys(): Promise<void> {
    if (!isInApp()) return Promise.resolve();
    if (!running) {
      running = loadOnce().finally(() => {
        running = null;
      });
      return running;
    }
    queued ??= running
      .catch(() => {})
      .then(() => {
        queued = null;
        return loadAllKeys();
      });
    return queued;
  }

  return {
    async writeAllKeys(settings) {
      if (!isInApp()) return;
      await writeKeys(settings, profilesOf(settings));
    },
    loadAllKeys,
    syncFromStorage: () => rereadStore(store),
    async followStorage() {
      // The merge keeps the settings object when the stored settings are the ones this window
      // holds, so a new object means another window changed them. An action of this window may
      // have taken them over already, just before the event arrived; that counts the same.
      const before = store.getState().settings;
      await rereadStore(store);
      const takenOver = store.settingsTakenOver();
      const caughtUp = takenOver !== takenOverSeen;
      takenOverSeen = takenOver;
      if (store.getState().settings !== before || caughtUp) await loadAllKeys();
    },
    async deleteAllProfileKeys(settings) {
      if (!isInApp()) return;
      const ids = new Set([defaultAiProfileId, ...settled.keys(), ...profilesOf(settings).map((p) => p.id)]);
      await deleteKeys([...ids], (id) => settled.set(id, ""));
    },
    async deleteRemovedProfileKeys(settings) {
      if (!isInApp()) return;
      const kept = new Set(profilesOf(settings).map((p) => p.id));
      const removed = [...settled.keys()].filter((id) => !kept.has(id));
      await deleteKeys(removed, (id) => settled.delete(id));
    },
  };
}
