// The backup file: what is exported, under which name, and how a chosen file is read back.
import { errorMessage } from "../dialog/attachments";
import { storedSettings } from "../state/persist";
import type { AppSettings, AppState } from "../state/types";
import { isDict } from "../state/values";
import { parseImportedJson } from "./importedJson";

/** The whole file, in this key order. */
export interface BackupDocument {
  sessions: AppState["sessions"];
  messages: AppState["messages"];
  todos: AppState["todos"];
  memories: AppState["memories"];
  settings: AppSettings;
  petStats: AppState["petStats"];
  pomodoro: AppState["pomodoro"];
}

export const maxBackupBytes = 64 * 1024 * 1024;
export const backupTooLarge = "导入失败：备份文件超过 64MB";
export const withKeysQuestion = "导出的 JSON 将包含 API Key，适合迁移到自己的设备，但不要分享给别人。确认继续？";
export const importQuestion = "导入会覆盖当前对话、待办和设置，确认继续？";

export function stripApiKeys(settings: AppSettings, keepKeys: boolean): AppSettings {
  return keepKeys ? settings : storedSettings(settings);
}

export function buildBackupDocument(state: AppState, keepKeys: boolean): BackupDocument {
  return {
    sessions: state.sessions,
    messages: state.messages,
    todos: state.todos,
    memories: state.memories,
    settings: stripApiKeys(state.settings, keepKeys),
    petStats: state.petStats,
    pomodoro: state.pomodoro,
  };
}

/** The date is UTC's: just after local midnight east of UTC the name still says yesterday. */
export function backupFileName(keepKeys: boolean, now: Date = new Date()): string {
  return `pebblo-backup-${keepKeys ? "with-keys-" : ""}${now.toISOString().slice(0, 10)}.json`;
}

export function backupText(document: BackupDocument): string {
  return JSON.stringify(document, null, 2);
}

/** Offers the text as a download; the shell asks where to save it. */
export function offerDownload(text: string, fileName: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has taken its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/** The chosen file parsed, or the alert's text. Files above the limit are not read at all. */
export async function readBackupFile(file: File): Promise<{ value: unknown } | { failure: string }> {
  if (file.size > maxBackupBytes) return { failure: backupTooLarge };
  try {
    return { value: parseImportedJson(await file.text(), "备份文件") };
  } catch (error) {
    return { failure: `导入失败：${errorMessage(error)}` };
  }
}

/**
 * What an import stores: a document without settings would hide the pet for good while the
 * marker stays, so a finished onboarding stays finished.
 */
export function keepOnboardingDone(value: unknown, onboardingDone: boolean): unknown {
  if (!onboardingDone || typeof value !== "object" || value === null) return value;
  // A list counts as an object without keys.
  const doc = isDict(value) ? value : {};
  const settings = isDict(doc.settings) ? doc.settings : {};
  return { ...doc, settings: { ...settings, onboardingDone: true } };
}
