// This window's key sync, bound to its store. The app root runs `syncFromStorage` and then
// `loadAllKeys` on every signal that another window changed something; the settings save
// runs `deleteRemovedProfileKeys`, `writeAllKeys` and `emitStoreUpdated`, the data page's
// reset `deleteAllProfileKeys`.

import { emitStoreUpdated } from "./apiKeys";
import { createWindowKeys } from "./keysWindow";
import { exposeKeySyncForTests } from "./keysTestHook";
import { useAppStore } from "./store";

export { apiKeyName, emitStoreUpdated, readSecret, storeSecret } from "./apiKeys";
export { rereadStore } from "./keysWindow";

const keys = createWindowKeys(useAppStore);

export const writeAllKeys = keys.writeAllKeys;
export const loadAllKeys = keys.loadAllKeys;
export const syncFromStorage = keys.syncFromStorage;
export const deleteAllProfileKeys = keys.deleteAllProfileKeys;
export const deleteRemovedProfileKeys = keys.deleteRemovedProfileKeys;

exposeKeySyncForTests({ store: useAppStore, ...keys, emitStoreUpdated });
