import { collapseSpaces, mergeMemories } from "../../ai/memories";
import { clamp, newId } from "../values";
import type { AppState, MemoryDraft, MemoryItem, MemoryKind } from "../types";
import type { Change } from "./change";

function memoryItem(draft: MemoryDraft, now: number): MemoryItem {
  return {
    id: newId(),
    kind: draft.kind,
    content: draft.content,
    confidence: clamp(draft.confidence, 0, 1),
    createdAt: now,
    updatedAt: now,
  };
}

export function addMemory(s: AppState, content: string, kind: MemoryKind = "note", confidence: number = 0.8): Change {
  if (collapseSpaces(content) === "") return null;
  return { memories: mergeMemories(s.memories, [memoryItem({ kind, content, confidence }, Date.now())]) };
}

export function upsertMemories(s: AppState, items: MemoryDraft[]): Change {
  const now = Date.now();
  return { memories: mergeMemories(s.memories, items.map((item) => memoryItem(item, now))) };
}

export function removeMemory(s: AppState, memoryId: string): Change {
  return { memories: s.memories.filter((m) => m.id !== memoryId) };
}

export function clearMemories(): Change {
  return { memories: [] };
}
