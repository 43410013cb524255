// How the store meets web storage: what is stored, how a read is laid over
// the window's state, and how older stored states are brought up to date.

import { defaultPetStats, defaultPomodoro, defaultSettings, migratedSessionTitle } from "./defaults";
import {
  entriesOf,
  normaliseAgentLogs,
  normaliseMemories,
  normaliseMessages,
  normaliseSessions,
  normaliseTodos,
  sessionHolding,
} from "./normaliseRecords";
import { normaliseSettings } from "./normaliseSettings";
import { normaliseDraft, normalisePetStats, normalisePomodoro } from "./normaliseTimer";
import { restoreKeys } from "./restoreKeys";
import { isDict, isText, type Dict } from "./values";
import type { AppSettings, AppState, PersistedState } from "./types";

export const storeName = "pebblo-store";
export const storeVersion = 6;

/** The stored fields, in stored order. */
export const storedFields = [
  "messages",
  "sessions",
  "activeSessionId",
  "isLoading",
  "todos",
  "pomodoro",
  "petStats",
  "memories",
  "agentActionLogs",
  "pendingDialogDraft",
  "settings",
] as const;
export type StoredField = (typeof storedFields)[number];

// One entry per settings object: while the settings do not change, their
// stored form is the same object, so the writer can tell them unchanged
// without serialising them again.
const blanked = new WeakMap<AppSettings, AppSettings>();

/** The settings as stored: every API key emptied, key order kept. */
export function storedSettings(settings: AppSettings): AppSettings {
  let stored = blanked.get(settings);
  if (!stored) {
    stored = {
      ...settings,
      apiKey: "",
      aiProfiles: Array.isArray(settings.aiProfiles)
        ? settings.aiProfiles.map((p) => ({ ...p, apiKey: "" }))
        : settings.aiProfiles,
    };
    blanked.set(settings, stored);
  }
  return stored;
}

export function partialize(state: AppState): PersistedState {
  return {
    messages: state.messages,
    sessions: state.sessions,
    activeSessionId: state.activeSessionId,
    isLoading: false,
    todos: state.todos,
    pomodoro: state.pomodoro,
    petStats: state.petStats,
    memories: state.memories,
    agentActionLogs: state.agentActionLogs,
    ...(state.pendingDialogDraft ? { pendingDialogDraft: state.pendingDialogDraft } : {}),
    settings: storedSettings(state.settings),
  };
}

/**
 * Whether a parsed value nests deeper than any record of this program (a handful of levels).
 * The serialiser recurses and runs out of stack somewhere in the tens of thousands; this walk
 * does not recurse, so it can look at any value.
 */
export function nestsTooDeep(value: unknown, limit = 1000): boolean {
  // One level at a time, so a node needs no depth of its own.
  let level: unknown[] = [value];
  for (let depth = 0; level.length > 0; depth++) {
    if (depth > limit) return true;
    const next: unknown[] = [];
    for (const node of level) {
      if (Array.isArray(node)) {
        for (const child of node) if (typeof child === "object" && child !== null) next.push(child);
      } else if (typeof node === "object" && node !== null) {
        for (const key in node) {
          const child = (node as Dict)[key];
          if (typeof child === "object" && child !== null) next.push(child);
        }
      }
    }
    level = next;
  }
  return false;
}

/** A field as the window takes it from a stored state, or undefined when it is unusable. */
type FieldReader = (value: unknown) => unknown;

/**
 * Keys of a record that the program does not know travel along, but one the serialiser
 * cannot take (nesting deeper than its stack) would make every later write of the window
 * throw: such a key is left out of what a window reads.
 */
function withoutUnstorable<T extends object>(record: T, known: object): T {
  let out: Dict | undefined;
  for (const [key, value] of Object.entries(record)) {
    if (Object.hasOwn(known, key) || typeof value !== "object" || value === null) continue;
    try {
      JSON.stringify(value);
    } catch {
      out ??= { ...(record as Dict) };
      delete out[key];
    }
  }
  return (out ?? record) as T;
}

const readers: Record<Exclude<StoredField, "isLoading" | "messages">, FieldReader> = {
  // Only objects are sessions here: a window must not invent one with an id of its own.
  sessions: (v) => {
    const entries = entriesOf(v).filter(isDict);
    return entries.length > 0 ? normaliseSessions(entries, []) : undefined;
  },
  activeSessionId: (v) => (isText(v) ? v : undefined),
  todos: (v) => (Array.isArray(v) ? normaliseTodos(v) : undefined),
  pomodoro: (v) => (isDict(v) ? withoutUnstorable(normalisePomodoro(v), defaultPomodoro) : undefined),
  petStats: (v) => (isDict(v) ? withoutUnstorable(normalisePetStats(v), defaultPetStats) : undefined),
  memories: (v) => (Array.isArray(v) ? normaliseMemories(v) : undefined),
  agentActionLogs: (v) => (Array.isArray(v) ? normaliseAgentLogs(v) : undefined),
  pendingDialogDraft: normaliseDraft,
  settings: (v) => (isDict(v) ? withoutUnstorable(normaliseSettings(v, "stored"), defaultSettings) : undefined),
};

// A re-read of a value that has not changed gets the same parsed objects from the storage
// layer; reading them again to the same records keeps every view from drawing anew.
const readCache = new Map<StoredField, WeakMap<object, unknown>>();

function readField(field: Exclude<StoredField, "isLoading" | "messages">, value: unknown): unknown {
  if (typeof value !== "object" || value === null) return readers[field](value);
  let cache = readCache.get(field);
  if (!cache) readCache.set(field, (cache = new WeakMap()));
  if (cache.has(value)) return cache.get(value);
  const read = readers[field](value);
  cache.set(value, read);
  return read;
}

/**
 * Lays a stored state over the window's state. Every stored field goes through the record
 * normalisers, as an import or an older version does, so what is not a session, a to-do, a
 * memory or a setting never reaches a view; a field that is unusable as a whole keeps the
 * window's value. The window keeps its own `isLoading`, its `petEvent` and the API keys it
 * holds. A stored state without a draft clears the window's draft: it was consumed elsewhere.
 */
export function merge<S extends AppState>(persisted: unknown, current: S): S {
  if (!isDict(persisted)) return current;
  const next: S = { ...current };
  const target = next as unknown as Dict;
  const own = partialize(current) as unknown as Dict;
  for (const field of storedFields) {
    if (field === "isLoading" || field === "messages") continue;
    const value = persisted[field];
    if (value === undefined) continue;
    // The window's own objects, as the storage layer hands back what this window wrote.
    if (value === own[field]) continue;
    const read = readField(field, value);
    if (read !== undefined) target[field] = read;
  }
  if (normaliseDraft(persisted.pendingDialogDraft) === undefined) next.pendingDialogDraft = undefined;
  // The shown messages are always the active session's.
  const active = next.sessions.find((s) => s.id === next.activeSessionId) ?? next.sessions[0];
  next.activeSessionId = active.id;
  next.messages = active.messages;
  if (next.settings !== current.settings) {
    // Unchanged settings keep their identity, so views that read them are not redrawn on every re-read.
    const same = JSON.stringify(next.settings) === JSON.stringify(storedSettings(current.settings));
    next.settings = same ? current.settings : restoreKeys(current.settings, next.settings);
  }
  return next;
}

/**
 * Brings a stored state of any other version up to date. Nothing of it is
 * trusted: lists go through the import normalisers, numbers must be finite.
 * Throws when there is no state object at all, which abandons the read.
 */
export function migrate(persisted: unknown, _version: number): PersistedState {
  if (!isDict(persisted)) throw new Error("stored state is not an object");
  const listed = entriesOf(persisted.sessions);
  const sessions = listed.length > 0
    ? normaliseSessions(listed, [])
    : [sessionHolding(migratedSessionTitle, normaliseMessages(persisted.messages))];
  const storedActive = persisted.activeSessionId;
  const active = (isText(storedActive) && storedActive !== "" && sessions.find((s) => s.id === storedActive)) || sessions[0];
  const draft = normaliseDraft(persisted.pendingDialogDraft);
  return {
    messages: active.messages,
    sessions,
    activeSessionId: active.id,
    isLoading: false,
    todos: normaliseTodos(persisted.todos),
    pomodoro: { ...normalisePomodoro(persisted.pomodoro), running: false },
    petStats: normalisePetStats(persisted.petStats),
    memories: normaliseMemories(persisted.memories),
    agentActionLogs: normaliseAgentLogs(persisted.agentActionLogs),
    ...(draft ? { pendingDialogDraft: draft } : {}),
    settings: normaliseSettings(persisted.settings),
  };
}
