import { useSyncExternalStore } from "react";

// Saving happens inside every action, far from any view, so a failed save
// is published here and shown by whichever view the window has.

export type StorageProblemKind =
  | "unavailable"
  | "imagesNotSaved"
  | "notSaved"
  | "writeFailed"
  | "unreadableKept"
  | "folderUnusable";

export interface StorageProblem {
  kind: StorageProblemKind;
  message: string;
  at: number;
}

export const storageProblemTexts: Record<StorageProblemKind, string> = {
  unavailable: "无法访问本地存储，本窗口的更改只保存在内存中，关闭后会丢失。",
  imagesNotSaved: "存储空间不足：较早消息中的图片没有保存，文字内容已全部保存。",
  // Shown only once the write failed with every image left out too: deleting pictures would not help.
  notSaved: "存储空间不足，最近的更改没有保存。请删除一些较早的会话或待办后再试。",
  writeFailed: "本地数据写入失败，最近的更改没有保存",
  unreadableKept:
    "本地数据无法读取且无法备份，为避免丢失已暂停保存。在设置的“数据与更新”中恢复初始状态或导入备份可重新开始保存，无法读取的数据会被覆盖。",
  folderUnusable: "数据文件夹无法写入，之后的更改可能无法保存。",
};

export interface StorageProblems {
  current(): StorageProblem | null;
  subscribe(listener: () => void): () => void;
  /**
   * Shown once: the same problem again while it stands is not news, and a dismissed one is
   * shown again only when it returns after a write that went through whole. A detail (the
   * cause) follows the kind's text after a full-width colon.
   */
  report(kind: StorageProblemKind, detail?: string): void;
  /**
   * The last write of this window stored nothing, or the data folder cannot keep what web
   * storage took, whether or not the notice was dismissed.
   */
  unsaved(): boolean;
  dismiss(): void;
  /** A write went through whole: a notice that nothing was saved is no longer true. */
  saved(): void;
  /**
   * The second source: the program's own look at the data folder, which web storage writes
   * to without telling the page when that fails. A notice text while the folder cannot keep
   * writes, null once it can again; shown when no failed write is.
   */
  folder?(notice: string | null): void;
}

// The kinds of a write of this window that stored none of the change.
const lostKinds = new Set<StorageProblemKind>(["unavailable", "notSaved", "writeFailed", "unreadableKept"]);

export function createStorageProblems(): StorageProblems {
  let problem: StorageProblem | null = null;
  let folderProblem: StorageProblem | null = null;
  let folderDismissed = false;
  let lastWriteLost = false;
  // A running timer writes once a second; a dismissed notice must not come back with each tick.
  const dismissed = new Set<StorageProblemKind>();
  const listeners = new Set<() => void>();
  const publish = (next: StorageProblem | null) => {
    problem = next;
    listeners.forEach((listener) => listener());
  };
  const notify = () => listeners.forEach((listener) => listener());
  return {
    current: () => problem ?? (folderDismissed ? null : folderProblem),
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    report(kind, detail) {
      // Every kind but the folder's tells how the last write went: one that stored the text
      // without old images stored the change.
      lastWriteLost = lostKinds.has(kind);
      if (dismissed.has(kind) || problem?.kind === kind) return;
      console.error(`保存数据失败: ${kind}`, detail ?? "");
      const text = storageProblemTexts[kind];
      publish({ kind, message: detail ? `${text}：${detail}` : text, at: Date.now() });
    },
    // A folder that cannot keep writes loses the change at the next start, although web storage took it.
    unsaved: () => lastWriteLost || folderProblem !== null,
    dismiss() {
      if (!problem && folderProblem && !folderDismissed) {
        folderDismissed = true;
        notify();
        return;
      }
      if (!problem) return;
      dismissed.add(problem.kind);
      publish(null);
    },
    saved() {
      lastWriteLost = false;
      dismissed.clear();
      // Dropped images stay dropped, so that notice stays true after later writes; a problem
      // found outside this window's writes is not answered by one either.
      if (problem && lostKinds.has(problem.kind)) publish(null);
    },
    folder(notice) {
      if ((folderProblem?.message ?? null) === notice) return;
      // A new reason is news again, also after the last one was dismissed.
      folderDismissed = false;
      if (notice !== null) console.error(`数据文件夹不可用: ${notice}`);
      folderProblem = notice === null ? null : { kind: "folderUnusable", message: notice, at: Date.now() };
      notify();
    },
  };
}

/** The problems of this window's store. */
export const storageProblems = createStorageProblems();

export function useStorageProblem(problems: StorageProblems = storageProblems): StorageProblem | null {
  return useSyncExternalStore(problems.subscribe, problems.current, problems.current);
}
