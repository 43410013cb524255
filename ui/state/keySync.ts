import { useAppStore } from "./store";
import type { AppStoreHook } from "./createStore";

/** Re-reads the shared stored state into a store; its merge keeps the keys held in memory. */
export async function rereadStore(store: AppStoreHook): Promise<void> {
  await store.persist.rehydrate();
}

/** Another window has written: take the stored state over this window's own. */
export async function syncFromStorage(): Promise<void> {
  await rereadStore(useAppStore);
}

/** Loads every profile's key from the credential store; for now the keys in memory stay as they are. */
export async function loadAllKeys(): Promise<void> {}
