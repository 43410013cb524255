// This window's own changes of the last moments. WebKit's storage process keeps a write a
// little while before it is on disk; when that process ends, the next one reads storage from
// disk without them, and each window lays its own recent changes over it again.

import type { FieldChange } from "./changeOps";

/** Far longer than storage keeps a write before it is on disk (a fraction of a second). */
export const journalSpan = 5000;

export interface ChangeJournal {
  add(changes: FieldChange[]): void;
  /** The changes of the last `journalSpan` milliseconds, oldest first. */
  recent(): FieldChange[][];
}

export function createChangeJournal(now: () => number = Date.now): ChangeJournal {
  let entries: { at: number; changes: FieldChange[] }[] = [];
  const prune = () => {
    const from = now() - journalSpan;
    if (entries.length > 0 && entries[0].at < from) entries = entries.filter((e) => e.at >= from);
  };
  return {
    add(changes) {
      if (changes.length === 0) return;
      entries.push({ at: now(), changes });
      prune();
    },
    recent() {
      prune();
      return entries.map((e) => e.changes);
    },
  };
}
