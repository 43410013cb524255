// This window's key sync, bound to its store. The app root runs `syncFromStorage` and then
// `loadAllKeys` on "store-updated" and `loadAllKeys` at mount; storage events are followed
// from here. The settings save runs `deleteRemovedProfileKeys`, `writeAllKeys` and
// `emitStoreUpdated`, the data page's reset `deleteAllProfileKeys`.

import { isInApp } from "../app/bridge";
import { emitStoreUpdated } from "./apiKeys";
import { createWindowKeys } from "./keysWindow";
import { exposeKeySyncForTests } from "./keysTestHook";
import { useAppStore } from "./store";

export { apiKeyName, emitStoreUpdated, readSecret, storeSecret } from "./apiKeys";
export { rereadStore } from "./keysWindow";

/** What the console shows when a re-read or a key reload fails. */
export const keyRestoreFailed = "恢复系统凭据失败:";

const keys = createWindowKeys(useAppStore);

export const writeAllKeys = keys.writeAllKeys;
export const loadAllKeys = keys.loadAllKeys;
export const syncFromStorage = keys.syncFromStorage;
export const deleteAllProfileKeys = keys.deleteAllProfileKeys;
export const deleteRemovedProfileKeys = keys.deleteRemovedProfileKeys;

// The store read the stored state while this module graph was evaluated, and the listener is
// added in that same task. A storage event is a task of its own, so no write another window
// makes after the read can pass unseen. Listening from the app root's mount instead left a gap
// in which a write went missing, and this window's next write of that field laid its stale
// value over the fresh one.
if (isInApp()) {
  window.addEventListener("storage", () => {
    keys.followStorage().catch((error: unknown) => console.error(keyRestoreFailed, error));
  });
}

exposeKeySyncForTests({ store: useAppStore, ...keys, emitStoreUpdated });
