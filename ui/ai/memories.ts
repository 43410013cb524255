import { listCaps } from "../state/defaults";
import { newestFirst } from "../state/values";
import type { MemoryItem } from "../state/types";

/** Runs of white space become one space and the ends are trimmed. */
export function collapseSpaces(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/**
 * Memories that say the same thing up to spacing are one memory: the stored
 * item keeps its id and wording and takes the newer kind and time and the
 * larger confidence. New memories go first; the list stays newest first.
 */
export function mergeMemories(existing: readonly MemoryItem[], incoming: readonly MemoryItem[]): MemoryItem[] {
  const merged = [...existing];
  for (const item of incoming) {
    const key = collapseSpaces(item.content);
    if (key === "") continue;
    const at = merged.findIndex((m) => collapseSpaces(m.content) === key);
    if (at >= 0) {
      const known = merged[at];
      merged[at] = {
        ...known,
        kind: item.kind,
        confidence: Math.max(known.confidence, item.confidence),
        updatedAt: item.updatedAt,
      };
    } else {
      merged.unshift({ ...item, content: key });
    }
  }
  return newestFirst(merged, (m) => m.updatedAt).slice(0, listCaps.memories);
}
