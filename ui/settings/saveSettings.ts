import { isInApp } from "../app/bridge";
import { deleteRemovedProfileKeys, emitStoreUpdated, writeAllKeys } from "../state/keySync";
import type { AppSettings } from "../state/types";
import { applyAlwaysOnTop, applyPetSize } from "./petWindow";

/**
 * "保存设置": the pages have stored every change already; saving puts the keys into the
 * credential store, applies the pet window's two settings and tells every window to re-read.
 * The steps run in order and the first failure skips the rest of them: a window command after
 * a failed key write would report a save that did not happen. The broadcast goes out anyway,
 * and nothing is reported; the caller shows its tick in every case.
 */
export async function saveSettings(settings: AppSettings): Promise<void> {
  try {
    // Keys of profiles removed on the AI page go first, or they would stay in the keyring.
    await deleteRemovedProfileKeys(settings);
    await writeAllKeys(settings);
    if (isInApp()) {
      await applyAlwaysOnTop(settings);
      await applyPetSize(settings);
    }
  } catch {
    // Dropped: the next save tries again.
  }
  emitStoreUpdated();
}
