// The web-storage side of the store. Windows share one stored value and do
// not lock it. The six pages run in one web process, where web storage is
// synchronous: an action first takes over what other windows stored since
// (`catchUp`), works on that, and writes in the same turn, so no other page
// can write in between. Field by field overlaying remains for what this
// window holds that the stored value lacks on purpose: a change an earlier
// write could not store, and images left out to fit the quota.
// A write never throws into the action that caused it: failures are
// published as storage problems and the state in memory stays as it is.

import type { PersistStorage, StorageValue } from "zustand/middleware";
import { storeName, storeVersion, storedFields, type StoredField } from "./persist";
import type { StorageProblems } from "./storageProblem";
import { isDict, type Dict } from "./values";
import type { PersistedState } from "./types";

export interface WebStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** Where a stored value that cannot be read is kept before it is replaced. */
export const unreadableKey = "pebblo-store-unreadable";

export interface StoreStorage extends PersistStorage<PersistedState> {
  /** The stored projection this window shares with web storage after a read was merged. */
  markSynced(state: PersistedState): void;
  /**
   * What to merge over the window's stored projection `ours` before an action: the stored
   * value when another window has written since this one last read or wrote, with this
   * window's unstored changes kept where the other window left that field alone. Null when
   * there is nothing new (or nothing readable) to take.
   */
  catchUp(ours: PersistedState): PersistedState | null;
  /**
   * Runs an action that replaces the whole state on the user's word (the reset, an import):
   * its write goes ahead over a stored value that could neither be read nor kept.
   */
  replacingWhole<T>(action: () => T): T;
}

type Blob = { state: Dict; version?: unknown };
type Fields = Map<StoredField, unknown>;

// Records are never changed in place (every action builds new objects), so a
// value's text can be kept by identity: a pomodoro tick then serialises the
// timer alone, not every session with its images.
const texts = new WeakMap<object, string>();
// And a value the serialiser refused is refused again at once: nesting too deep for it takes
// seconds to walk to the stack's end, and every later write would walk it again. The refused
// member is remembered too, since each change of a record copies it into a new one.
const refusals = new WeakMap<object, unknown>();

function members(value: object): unknown[] {
  return Array.isArray(value) ? value : Object.values(value);
}

function refusedMember(value: object): unknown {
  for (const member of members(value)) {
    if (typeof member === "object" && member !== null && refusals.has(member)) return refusals.get(member);
  }
  return undefined;
}

function textOf(value: unknown): string {
  if (typeof value !== "object" || value === null) return JSON.stringify(value);
  let text = texts.get(value);
  if (text === undefined) {
    const refused = refusals.get(value) ?? refusedMember(value);
    if (refused !== undefined) throw refused;
    try {
      text = JSON.stringify(value);
    } catch (error) {
      refusals.set(value, error);
      for (const member of members(value)) {
        if (typeof member !== "object" || member === null) continue;
        try {
          JSON.stringify(member);
        } catch {
          refusals.set(member, error);
        }
      }
      throw error;
    }
    texts.set(value, text);
  }
  return text;
}

function parseBlob(raw: string): Blob | null {
  try {
    const blob: unknown = JSON.parse(raw);
    return isDict(blob) && isDict(blob.state) ? (blob as Blob) : null;
  } catch {
    return null;
  }
}

function fieldsOf(state: object): Fields {
  const fields: Fields = new Map();
  for (const field of storedFields) {
    const value = (state as Dict)[field];
    if (value !== undefined) fields.set(field, value);
  }
  return fields;
}

function stateOf(fields: Fields): Dict {
  return Object.fromEntries(fields);
}

/** The same text JSON.stringify would give, built from the per-field texts. */
function assemble(fields: Fields, version: number): string {
  const parts: string[] = [];
  for (const [field, value] of fields) parts.push(`${JSON.stringify(field)}:${textOf(value)}`);
  return `{"state":{${parts.join(",")}},"version":${version}}`;
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === undefined || b === undefined) return false;
  try {
    return textOf(a) === textOf(b);
  } catch {
    // Too deep for the serialiser: it cannot be what was stored, and the write will say so.
    return false;
  }
}

/** Our changed fields over the fresh ones; unchanged fields keep what is stored. */
function layOver(ours: Fields, synced: Fields, fresh: Fields): Fields {
  const out: Fields = new Map();
  for (const field of storedFields) {
    const mine = ours.get(field);
    if (!sameValue(mine, synced.get(field))) {
      if (mine !== undefined) out.set(field, mine);
    } else if (fresh.has(field)) {
      out.set(field, fresh.get(field));
    } else if (field !== "pendingDialogDraft" && mine !== undefined) {
      // A missing draft means it was consumed; any other missing field is a
      // gap in an odd stored value, and ours fills it.
      out.set(field, mine);
    }
  }
  return out;
}

interface Pictured {
  id: string;
  timestamp: number;
  size: number;
}

function messagesIn(fields: Fields): Dict[][] {
  const lists: Dict[][] = [];
  const messages = fields.get("messages");
  if (Array.isArray(messages)) lists.push(messages);
  const sessions = fields.get("sessions");
  if (Array.isArray(sessions)) {
    for (const session of sessions) {
      if (isDict(session) && Array.isArray(session.messages)) lists.push(session.messages);
    }
  }
  return lists;
}

/** Messages with images, oldest first, with the stored size of their images. */
function picturedMessages(fields: Fields): Pictured[] {
  const byId = new Map<string, Pictured>();
  for (const list of messagesIn(fields)) {
    for (const m of list) {
      if (!isDict(m) || !Array.isArray(m.attachments) || typeof m.id !== "string") continue;
      const known = byId.get(m.id);
      const size = textOf(m.attachments).length;
      if (known) known.size += size;
      else byId.set(m.id, { id: m.id, timestamp: Number(m.timestamp) || 0, size });
    }
  }
  return [...byId.values()].sort((a, b) => a.timestamp - b.timestamp);
}

function withoutImages(fields: Fields, dropped: Set<string>): Fields {
  const strip = (list: unknown) =>
    Array.isArray(list)
      ? list.map((m) => {
          if (!isDict(m) || !dropped.has(m.id as string)) return m;
          const { attachments: _dropped, ...rest } = m;
          return rest;
        })
      : list;
  const out = new Map(fields);
  if (fields.has("messages")) out.set("messages", strip(fields.get("messages")));
  const sessions = fields.get("sessions");
  if (Array.isArray(sessions)) {
    out.set(
      "sessions",
      sessions.map((s) => (isDict(s) && Array.isArray(s.messages) ? { ...s, messages: strip(s.messages) } : s)),
    );
  }
  return out;
}

function isCurrent(blob: Blob): boolean {
  return blob.version === storeVersion || typeof blob.version !== "number";
}

function isQuotaError(error: unknown): boolean {
  return error instanceof DOMException && (error.name === "QuotaExceededError" || error.code === 22);
}

function describe(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

/** False for a step that threw: a message list the serialiser cannot take fails the same way. */
function guarded(step: () => boolean): boolean {
  try {
    return step();
  } catch {
    return false;
  }
}

export function createStoreStorage(open: () => WebStorage | null | undefined, problems: StorageProblems): StoreStorage {
  let web: WebStorage | null | undefined;
  let known: { raw: string; blob: Blob } | null = null;
  let synced: Fields | null = null;
  let replacing = false;

  function storage(): WebStorage | null {
    if (web === undefined) {
      try {
        web = open() ?? null;
      } catch {
        web = null;
      }
      if (!web) problems.report("unavailable");
    }
    return web;
  }

  function readRaw(s: WebStorage, name: string): string | null {
    try {
      return s.getItem(name);
    } catch {
      return null;
    }
  }

  function blobOf(raw: string): Blob | null {
    return known && known.raw === raw ? known.blob : parseBlob(raw);
  }

  /** Null when written; else what stopped it: the quota, or a value the serialiser cannot take. */
  function tryWrite(s: WebStorage, name: string, fields: Fields, version: number): unknown {
    try {
      const text = assemble(fields, version);
      s.setItem(name, text);
      known = { raw: text, blob: { state: stateOf(fields), version } };
      return null;
    } catch (error) {
      return error ?? new Error("写入失败");
    }
  }

  /** The quota is a few million characters and screenshots fill it fast: old images go first, text stays. */
  function writeWithoutOldImages(s: WebStorage, name: string, fields: Fields, version: number): boolean {
    const pictured = picturedMessages(fields);
    if (pictured.length === 0) return false;
    const full = assemble(fields, version).length;
    const dropped = new Set<string>();
    let size = full;
    let next = 0;
    for (const share of [0.75, 0.5, 0.25, 0]) {
      const before = dropped.size;
      while (next < pictured.length && (share === 0 || size > full * share)) {
        dropped.add(pictured[next].id);
        size -= pictured[next].size;
        next++;
      }
      if (dropped.size === before) continue;
      if (tryWrite(s, name, withoutImages(fields, dropped), version) === null) return true;
    }
    return false;
  }

  /** Keeps an unreadable stored value under its own key; false when that failed. */
  function keepUnreadable(s: WebStorage, raw: string): boolean {
    try {
      if (s.getItem(unreadableKey) !== raw) s.setItem(unreadableKey, raw);
      return true;
    } catch {
      problems.report("unreadableKept");
      return false;
    }
  }

  return {
    getItem(name) {
      const s = storage();
      const raw = s ? readRaw(s, name) : null;
      if (raw === null) return null;
      const blob = blobOf(raw);
      if (!blob) return null;
      known = { raw, blob };
      return blob as unknown as StorageValue<PersistedState>;
    },

    setItem(name, value) {
      const s = storage();
      if (!s) return;
      const ours = fieldsOf(value.state);
      const raw = readRaw(s, name);
      const fresh = raw === null ? null : blobOf(raw);
      if (raw !== null && !fresh && !keepUnreadable(s, raw) && !replacing) return;
      const current = fresh && isCurrent(fresh);
      const fields = fresh && current && synced ? layOver(ours, synced, fieldsOf(fresh.state)) : ours;
      const version = value.version ?? storeVersion;
      const failure = tryWrite(s, name, fields, version);
      if (failure === null) {
        synced = ours;
        problems.saved();
      } else if (!isQuotaError(failure)) {
        // Leaving images out does not help a value that cannot be serialised or stored at all.
        problems.report("writeFailed", describe(failure));
      } else if (guarded(() => writeWithoutOldImages(s, name, fields, version))) {
        synced = ours;
        problems.report("imagesNotSaved");
      } else {
        problems.report("notSaved");
      }
    },

    catchUp(state) {
      const s = storage();
      const raw = s ? readRaw(s, storeName) : null;
      if (raw === null || (known && known.raw === raw)) return null;
      const fresh = parseBlob(raw);
      if (!fresh || !isCurrent(fresh)) return null;
      known = { raw, blob: fresh };
      const ours = fieldsOf(state);
      const theirs = fieldsOf(fresh.state);
      const taken: Fields = new Map();
      const shared: Fields = new Map();
      for (const field of storedFields) {
        const was = synced?.get(field);
        const stored = theirs.get(field);
        const mine = ours.get(field);
        const unstored = synced !== null && !sameValue(mine, was);
        if (unstored && sameValue(stored, was)) {
          // Changed here, left alone there: ours still waits for a write that takes it.
          if (mine !== undefined) taken.set(field, mine);
          if (was !== undefined) shared.set(field, was);
        } else {
          // Where both changed a field, the stored change stands: ours was never stored.
          if (stored !== undefined) {
            taken.set(field, stored);
            shared.set(field, stored);
          }
        }
      }
      synced = shared;
      return stateOf(taken) as unknown as PersistedState;
    },

    removeItem(name) {
      try {
        storage()?.removeItem(name);
      } catch {
        // Nothing to undo: the value stays as it was.
      }
    },

    markSynced(state) {
      synced = fieldsOf(state);
    },

    replacingWhole(action) {
      replacing = true;
      try {
        return action();
      } finally {
        replacing = false;
      }
    },
  };
}
