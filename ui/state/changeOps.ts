// Changes of the stored fields as record-level steps: the lists of records with ids (to-dos,
// sessions, memories, logs) change record by record, so that two windows' changes of one list
// both hold when laid over each other; any other field changes whole.

import type { StoredField } from "./persist";
import { sameValue, type Fields } from "./storedText";
import { isDict, type Dict } from "./values";

const recordLists = new Set<StoredField>(["todos", "sessions", "memories", "agentActionLogs"]);

export type FieldChange =
  | { field: StoredField; whole: true; value: unknown }
  | { field: StoredField; whole: false; upsert: [number, Dict][]; remove: string[] };

function idsOf(list: unknown): Map<string, Dict> | null {
  if (!Array.isArray(list)) return null;
  const ids = new Map<string, Dict>();
  for (const record of list) {
    if (!isDict(record) || typeof record.id !== "string" || ids.has(record.id)) return null;
    ids.set(record.id, record);
  }
  return ids;
}

/**
 * The steps from `before` to `after`, for the fields that differ. `sameRecords` tells records
 * apart by identity alone, for states of one window: its records are never changed in place,
 * so a record that is not the same object is a new one, and no text is made for it.
 */
export function diffFields(before: Fields, after: Fields, sameRecords = false): FieldChange[] {
  const changes: FieldChange[] = [];
  const fields = new Set([...before.keys(), ...after.keys()]);
  for (const field of fields) {
    const was = before.get(field);
    const now = after.get(field);
    if (sameRecords ? was === now : sameValue(was, now)) continue;
    const wasIds = recordLists.has(field) ? idsOf(was) : null;
    const nowIds = wasIds ? idsOf(now) : null;
    if (!wasIds || !nowIds) {
      changes.push({ field, whole: true, value: now });
      continue;
    }
    const upsert: [number, Dict][] = [];
    (now as Dict[]).forEach((record, index) => {
      const old = wasIds.get(record.id as string);
      if (!old || (sameRecords ? old !== record : !sameValue(old, record))) upsert.push([index, record]);
    });
    const remove = [...wasIds.keys()].filter((id) => !nowIds.has(id));
    changes.push({ field, whole: false, upsert, remove });
  }
  return changes;
}

/** The fields with the steps laid over them; a record already there is replaced where it stands. */
export function applyChanges(fields: Fields, changes: FieldChange[]): Fields {
  const out = new Map(fields);
  for (const change of changes) {
    if (change.whole) {
      if (change.value === undefined) out.delete(change.field);
      else out.set(change.field, change.value);
      continue;
    }
    const current = out.get(change.field);
    if (!idsOf(current)) {
      // Nothing to lay records over: the changed records are the list.
      out.set(change.field, change.upsert.map(([, record]) => record));
      continue;
    }
    const removed = new Set(change.remove);
    const list = (current as Dict[]).filter((record) => !removed.has(record.id as string));
    for (const [index, record] of change.upsert) {
      const at = list.findIndex((r) => r.id === record.id);
      if (at >= 0) list[at] = record;
      else list.splice(Math.min(index, list.length), 0, record);
    }
    out.set(change.field, list);
  }
  return out;
}

/** A list both sides changed from `base`: their list with our record changes laid over it. */
export function mergeRecordLists(field: StoredField, base: unknown, ours: unknown, theirs: unknown): unknown {
  if (!recordLists.has(field)) return theirs;
  const changes = diffFields(new Map([[field, base ?? []]]), new Map([[field, ours]]));
  if (changes.some((c) => c.whole)) return theirs;
  return applyChanges(new Map([[field, theirs]]), changes).get(field);
}
