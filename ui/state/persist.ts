// How the store meets web storage: what is stored, how a read is laid over
// the window's state, and how older stored states are brought up to date.

import { defaultPetStats, defaultPomodoro, migratedSessionTitle } from "./defaults";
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
import { overlayNumbers } from "./overlay";
import { restoreKeys } from "./restoreKeys";
import { isDict, isText, type Dict } from "./values";
import type { AppSettings, AppState, DialogDraft, PersistedState } from "./types";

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

const fieldFits: Record<Exclude<StoredField, "isLoading">, (v: unknown) => boolean> = {
  messages: Array.isArray,
  sessions: (v) => Array.isArray(v) && v.length > 0,
  activeSessionId: isText,
  todos: Array.isArray,
  pomodoro: isDict,
  petStats: isDict,
  memories: Array.isArray,
  agentActionLogs: Array.isArray,
  pendingDialogDraft: isDict,
  settings: isDict,
};

/**
 * Lays a stored state over the window's state. Only the stored data fields
 * are taken, each only with the right shape; the window keeps its own
 * `isLoading`, its `petEvent` and the API keys it holds. A stored state
 * without a draft clears the window's draft: the draft was consumed elsewhere.
 */
export function merge<S extends AppState>(persisted: unknown, current: S): S {
  if (!isDict(persisted)) return current;
  const next: S = { ...current };
  const target = next as unknown as Dict;
  for (const field of storedFields) {
    if (field === "isLoading") continue;
    const value = persisted[field];
    if (value !== undefined && fieldFits[field](value)) target[field] = value;
  }
  if (!isDict(persisted.pendingDialogDraft)) next.pendingDialogDraft = undefined;
  if (next.settings !== current.settings) {
    // Unchanged settings keep their identity, so views that read them are not redrawn on every re-read.
    const same = JSON.stringify(next.settings) === JSON.stringify(storedSettings(current.settings));
    next.settings = same ? current.settings : restoreKeys(current.settings, next.settings);
  }
  return next;
}

function draftOf(value: unknown): DialogDraft | undefined {
  if (!isDict(value) || !isText(value.id) || !isText(value.text)) return undefined;
  return value as unknown as DialogDraft;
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
  const draft = draftOf(persisted.pendingDialogDraft);
  return {
    messages: active.messages,
    sessions,
    activeSessionId: active.id,
    isLoading: false,
    todos: normaliseTodos(persisted.todos),
    pomodoro: { ...overlayNumbers(defaultPomodoro, persisted.pomodoro), running: false },
    petStats: overlayNumbers(defaultPetStats, persisted.petStats),
    memories: normaliseMemories(persisted.memories),
    agentActionLogs: normaliseAgentLogs(persisted.agentActionLogs),
    ...(draft ? { pendingDialogDraft: draft } : {}),
    settings: normaliseSettings(persisted.settings),
  };
}
