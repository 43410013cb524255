// The data page's actions: export, import and the reset. The questions are the shell's question
// boxes; a dismissed one counts as declined.
import { askToConfirm, invoke, isInApp, showNotice } from "../app/bridge";
import { errorMessage } from "../dialog/attachments";
import { deleteAllProfileKeys, loadAllKeys, rereadStore } from "../state/keySync";
import { storedSettings, storeName } from "../state/persist";
import { restoreKeys } from "../state/restoreKeys";
import { useAppStore } from "../state/store";
import type { AppSettings } from "../state/types";
import {
  backupFileName,
  backupText,
  buildBackupDocument,
  importQuestion,
  keepOnboardingDone,
  offerDownload,
  readBackupFile,
  withKeysQuestion,
} from "./backup";
import { importRefusal, notStoredText } from "./importCheck";

export async function exportBackup(keepKeys: boolean): Promise<void> {
  if (keepKeys) {
    if (!(await askToConfirm(withKeysQuestion))) return;
    // The keys are those this window holds: wait until they have been read, or "" goes out
    // for keys that are stored.
    try {
      await loadAllKeys();
    } catch (error) {
      await showNotice(`导出失败：${errorMessage(error)}`);
      return;
    }
  }
  const state = useAppStore.getState();
  offerDownload(backupText(buildBackupDocument(state, keepKeys)), backupFileName(keepKeys));
}

/** Whether the store could keep what the import wrote. */
export type ImportOutcome = "imported" | "declined" | "failed";

/**
 * Whether web storage now holds what the import put in the store. A write that did not fit is
 * kept in memory only; images dropped to make it fit still count as stored.
 */
function importWasStored(): boolean {
  const state = useAppStore.getState();
  let stored: Record<string, unknown>;
  try {
    stored = (JSON.parse(localStorage.getItem(storeName) ?? "null") as { state: Record<string, unknown> }).state;
  } catch {
    return false;
  }
  const ids = (list: unknown) => (Array.isArray(list) ? list.map((item) => (item as { id?: unknown }).id) : null);
  return (
    JSON.stringify(ids(stored.sessions)) === JSON.stringify(ids(state.sessions)) &&
    JSON.stringify(stored.todos) === JSON.stringify(state.todos) &&
    JSON.stringify(stored.memories) === JSON.stringify(state.memories)
  );
}

/**
 * After an import that was not stored: the window shows again what is stored, with the keys it
 * held before. A re-read keeps the keys in memory, which are the backup's by now, and the next
 * key sync would write them over the ones in the credential store.
 */
async function showStoredAgain(before: AppSettings): Promise<void> {
  await rereadStore(useAppStore);
  const now = useAppStore.getState().settings;
  const held = restoreKeys(before, storedSettings(now));
  if (held.apiKey !== now.apiKey || held.aiProfiles.some((p, i) => p.apiKey !== now.aiProfiles[i]?.apiKey)) {
    useAppStore.getState().updateSettings({ aiProfiles: held.aiProfiles, apiKey: held.apiKey });
  }
}

export async function importBackupFile(file: File): Promise<ImportOutcome> {
  const read = await readBackupFile(file);
  if ("failure" in read) {
    await showNotice(read.failure);
    return "failed";
  }
  const document = keepOnboardingDone(read.value, useAppStore.getState().settings.onboardingDone);
  // Told like a file that cannot be read: before the question, and nothing is applied.
  const refusal = importRefusal(useAppStore.getState(), document);
  if (refusal) {
    await showNotice(refusal);
    return "failed";
  }
  if (!(await askToConfirm(importQuestion))) return "declined";
  const store = useAppStore.getState();
  const before = store.settings;
  try {
    store.importBackup(document);
  } catch (error) {
    // Whatever the store met on the way: the window shows again what is stored.
    await showNotice(`导入失败：${errorMessage(error)}`);
    await showStoredAgain(before);
    return "failed";
  }
  if (typeof read.value === "object" && read.value !== null && !importWasStored()) {
    // What the window shows must be what is stored.
    await showNotice(notStoredText(useAppStore.getState()));
    await showStoredAgain(before);
    return "failed";
  }
  // A backup without keys must not cost the keys this window holds: its next save or key
  // sync would delete them. Keys are never stored, so this writes no stored text.
  const after = useAppStore.getState().settings;
  if (after !== before) {
    const kept = restoreKeys(before, after);
    if (kept !== after) useAppStore.getState().updateSettings({ aiProfiles: kept.aiProfiles, apiKey: kept.apiKey });
  }
  return "imported";
}

/** "初始化": the keys go first, so the reset's storage signal makes every window read them gone. */
export async function resetEverything(): Promise<void> {
  try {
    await deleteAllProfileKeys(useAppStore.getState().settings);
  } catch (error) {
    console.error("删除系统凭据失败:", error);
  }
  useAppStore.getState().factoryReset();
  if (isInApp()) {
    try {
      await invoke("reset_onboarding");
    } catch {
      // The marker may stay; the next start then shows the pet.
    }
  }
  window.location.reload();
}
