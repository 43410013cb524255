// This window's own changes of the last moments. WebKit's storage process keeps a write a
// little while before it is on disk; when that process ends, the next one reads storage from
// disk without them, and each window lays its own recent changes over it again.
//
// An entry holds the records it changed, a changed session with all its messages, and through
// them the stored texts the store keeps per record. So entries are let go of once they are older
// than the span whether or not another change comes: after a burst of writes, the window may
// then stay idle for hours.

import type { FieldChange } from "./changeOps";

/** Far longer than storage keeps a write before it is on disk (a fraction of a second). */
export const journalSpan = 5000;

export interface ChangeJournal {
  add(changes: FieldChange[]): void;
  /** The changes of the last `journalSpan` milliseconds, oldest first. */
  recent(): FieldChange[][];
  /** How many writes' changes it still holds. */
  readonly held: number;
}

export function createChangeJournal(now: () => number = Date.now): ChangeJournal {
  let entries: { at: number; changes: FieldChange[] }[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  const prune = () => {
    const from = now() - journalSpan;
    if (entries.length > 0 && entries[0].at < from) entries = entries.filter((e) => e.at >= from);
  };
  // One timer at a time, for the oldest entry; none once the journal is empty.
  const expireLater = () => {
    if (timer !== undefined || entries.length === 0) return;
    timer = setTimeout(() => {
      timer = undefined;
      prune();
      expireLater();
    }, Math.max(0, entries[0].at + journalSpan - now()) + 1);
  };
  return {
    add(changes) {
      if (changes.length === 0) return;
      entries.push({ at: now(), changes });
      prune();
      expireLater();
    },
    recent() {
      prune();
      return entries.map((e) => e.changes);
    },
    get held() {
      return entries.length;
    },
  };
}
