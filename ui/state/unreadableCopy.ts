// A stored value that cannot be read is never simply written over: it goes to a file beside
// the data first (the program writes it), and until that is done it waits under a key of its
// own in web storage. Which file holds it is kept in web storage too, so that every window
// shows where it is until the user has seen it in one of them.

import type { StorageProblems } from "./storageProblem";
import type { WebStorage } from "./storage";

/** Where an unreadable stored value waits until its file copy is made. */
export const unreadableKey = "pebblo-store-unreadable";
/** The path of the file copy, while the user has not yet dismissed the notice of it. */
export const unreadableCopyKey = "pebblo-store-unreadable-copy";

/** Writes the text to a file beside the data; resolves with the file's path. */
export type SetAside = (raw: string) => Promise<string>;

export interface UnreadableKeeper {
  /**
   * Keeps an unreadable stored value before a write replaces it. True when the write may go
   * ahead: the value is under its own key, or in its file already.
   */
  keep(s: WebStorage, raw: string): boolean;
  /** Brings the notice of a file copy in line with what web storage holds. */
  showCopy(s: WebStorage): void;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * `whenCopied` runs once a value that web storage had no room to keep has reached its file,
 * so that the window can store its state over it.
 */
export function createUnreadableKeeper(
  problems: StorageProblems,
  setAside: SetAside | undefined,
  whenCopied: () => void,
): UnreadableKeeper {
  const copied = new Set<string>();
  const copying = new Set<string>();
  // The copy this window made, for its notice when web storage could not take the path.
  let ownCopy: string | null = null;

  const forget = (s: WebStorage) => () => {
    ownCopy = null;
    try {
      s.removeItem(unreadableCopyKey);
    } catch {
      // It stays named, and shows again at the next start.
    }
  };

  function showCopy(s: WebStorage) {
    let path: string | null = null;
    try {
      path = s.getItem(unreadableCopyKey);
    } catch {
      path = null;
    }
    problems.unreadableCopy?.(path ?? ownCopy, forget(s));
  }

  function copyToFile(s: WebStorage, raw: string, keptInStorage: boolean) {
    if (copied.has(raw) || copying.has(raw)) return;
    if (!setAside) {
      if (keptInStorage) problems.report("unreadableNotCopied");
      return;
    }
    copying.add(raw);
    setAside(raw).then(
      (path) => {
        copying.delete(raw);
        copied.add(raw);
        try {
          // The file holds it now; its room in web storage is the state's again.
          if (s.getItem(unreadableKey) === raw) s.removeItem(unreadableKey);
          s.setItem(unreadableCopyKey, path);
        } catch {
          // The notice of this window names the file all the same.
          ownCopy = path;
        }
        showCopy(s);
        if (!keptInStorage) whenCopied();
      },
      (error: unknown) => {
        copying.delete(raw);
        if (keptInStorage) problems.report("unreadableNotCopied", describe(error));
      },
    );
  }

  return {
    keep(s, raw) {
      if (copied.has(raw)) return true;
      let kept = false;
      try {
        if (s.getItem(unreadableKey) !== raw) s.setItem(unreadableKey, raw);
        kept = true;
      } catch {
        problems.report("unreadableKept");
      }
      copyToFile(s, raw, kept);
      return kept;
    },
    showCopy,
  };
}
