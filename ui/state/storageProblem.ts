import { useSyncExternalStore } from "react";

// Saving happens inside every action, far from any view, so a failed save
// is published here and shown by whichever view the window has.

export type StorageProblemKind =
  | "unavailable"
  | "imagesNotSaved"
  | "partlyNotSaved"
  | "notSaved"
  | "writeFailed"
  | "unreadableKept"
  | "unreadableNotCopied"
  | "unreadableCopied"
  | "folderUnusable";

export interface StorageProblem {
  kind: StorageProblemKind;
  message: string;
  at: number;
  /** Told by another window about its own write. */
  remote?: boolean;
}

/** How the windows tell each other of their writes' problems (a BroadcastChannel in the program). */
export interface ProblemChannel {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

export const storageProblemTexts: Record<StorageProblemKind, string> = {
  unavailable: "无法访问本地存储，本窗口的更改只保存在内存中，关闭后会丢失。",
  imagesNotSaved: "存储空间不足：较早消息中的图片没有保存，文字内容已全部保存。",
  // Followed by what was left out.
  partlyNotSaved: "存储空间不足，其余更改已保存，没有保存的是",
  // Shown only once the write failed with every image left out too: deleting pictures would not help.
  notSaved: "存储空间不足，最近的更改没有保存。请删除一些较早的会话或待办后再试。",
  writeFailed: "本地数据写入失败，最近的更改没有保存",
  unreadableKept:
    "本地数据无法读取且无法备份，为避免丢失已暂停保存。在设置的“数据与更新”中恢复初始状态或导入备份可重新开始保存，无法读取的数据会被覆盖。",
  unreadableNotCopied: "本地数据无法读取，已从初始状态重新开始。原来的数据没能另存为文件，暂时留在本机的网页存储中",
  // Followed by the path of the copy.
  unreadableCopied: "本地数据无法读取，已从初始状态重新开始。原来的数据已原样另存为",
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
  /**
   * The third source: a stored value that could not be read was copied to the file `path`.
   * Shown until dismissed in any window; `forget` makes it go in all of them. Null once no
   * copy waits to be told.
   */
  unreadableCopy?(path: string | null, forget?: () => void): void;
  /**
   * A write that fails for space fails the same way in every window, which the user may be
   * looking at instead of the writer: its notice is shown in all of them, and goes when the
   * writer's next write stores everything.
   */
  share?(channel: ProblemChannel): void;
}

// The kinds of a write of this window that stored none of the change.
const lostKinds = new Set<StorageProblemKind>(["unavailable", "notSaved", "writeFailed", "unreadableKept"]);
// The kinds told to the other windows: the state they all share was not stored whole.
const sharedKinds = new Set<StorageProblemKind>(["imagesNotSaved", "partlyNotSaved", "notSaved", "writeFailed"]);

function isTold(data: unknown): data is { kind: StorageProblemKind; message: string } {
  const told = data as { kind?: unknown; message?: unknown } | null;
  return (
    typeof told === "object" && told !== null && typeof told.message === "string" &&
    sharedKinds.has(told.kind as StorageProblemKind)
  );
}

export function createStorageProblems(): StorageProblems {
  let problem: StorageProblem | null = null;
  let folderProblem: StorageProblem | null = null;
  let copyProblem: StorageProblem | null = null;
  let forgetCopy: (() => void) | undefined;
  let folderDismissed = false;
  let lastWriteLost = false;
  let channel: ProblemChannel | undefined;
  // A running timer writes once a second; a dismissed notice must not come back with each tick.
  const dismissed = new Set<StorageProblemKind>();
  const listeners = new Set<() => void>();
  const publish = (next: StorageProblem | null) => {
    problem = next;
    listeners.forEach((listener) => listener());
  };
  const notify = () => listeners.forEach((listener) => listener());
  return {
    current: () => problem ?? copyProblem ?? (folderDismissed ? null : folderProblem),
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
      const message = detail ? `${text}：${detail}` : text;
      publish({ kind, message, at: Date.now() });
      if (sharedKinds.has(kind)) channel?.postMessage({ kind, message });
    },
    // A folder that cannot keep writes loses the change at the next start, although web storage took it.
    unsaved: () => lastWriteLost || folderProblem !== null,
    dismiss() {
      if (!problem && copyProblem) {
        copyProblem = null;
        forgetCopy?.();
        notify();
        return;
      }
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
      if (lastWriteLost) channel?.postMessage({ saved: true });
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
    share(through) {
      channel = through;
      through.addEventListener("message", ({ data }) => {
        if (isTold(data)) {
          // This window's own lost write stays the one it tells.
          if (dismissed.has(data.kind) || problem?.message === data.message) return;
          if (problem && !problem.remote && lostKinds.has(problem.kind)) return;
          publish({ kind: data.kind, message: data.message, at: Date.now(), remote: true });
        } else if ((data as { saved?: unknown } | null)?.saved === true) {
          if (problem?.remote && lostKinds.has(problem.kind)) publish(null);
        }
      });
    },
    unreadableCopy(path, forget) {
      forgetCopy = forget;
      const message = path === null ? null : `${storageProblemTexts.unreadableCopied}：${path}`;
      if ((copyProblem?.message ?? null) === message) return;
      copyProblem = message === null ? null : { kind: "unreadableCopied", message, at: Date.now() };
      notify();
    },
  };
}

/** The problems of this window's store. */
export const storageProblems = createStorageProblems();

export function useStorageProblem(problems: StorageProblems = storageProblems): StorageProblem | null {
  return useSyncExternalStore(problems.subscribe, problems.current, problems.current);
}
