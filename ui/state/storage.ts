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
import { applyChanges, diffFields, mergeRecordLists, type FieldChange } from "./changeOps";
import { createChangeJournal } from "./changeJournal";
import { fitQuota, imagesLeft } from "./fitQuota";
import { storeName, storeVersion, storedFields } from "./persist";
import type { StorageProblems } from "./storageProblem";
import { assemble, fieldsOf, parseBlob, sameValue, stateOf, type Blob, type Fields } from "./storedText";
import { createUnreadableKeeper, type SetAside } from "./unreadableCopy";
import type { PersistedState } from "./types";

export interface WebStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export { unreadableCopyKey, unreadableKey } from "./unreadableCopy";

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
  /** Whether the last read found a stored value it could not read; the finding is taken. */
  takeUnreadable(): boolean;
  /** Whether the last read found no stored value at all. */
  foundNothing(): boolean;
  /**
   * Web storage takes writes again after refusing them: at the next catch-up this window's
   * state is laid over what storage holds now as this window's change, not taken for newer.
   */
  rebase(): void;
  /**
   * Web storage came back without its last writes (its process ended), and what it holds may
   * already carry writes made since: the stored value with this window's own changes of the
   * last moments laid over it again, or null when nothing is stored or readable.
   */
  replayOwnChanges(): PersistedState | null;
  /**
   * While the data folder cannot keep writes, web storage forgets them and tells the other
   * windows nothing, so it is no place to read another window's changes from: each write's
   * changes go to `share` instead, and reads take nothing. Returns whether one was on.
   */
  setOutage(on: boolean, state: PersistedState): boolean;
  /** Another window's changes were laid over this window's stored projection `state`. */
  tookShared(state: PersistedState): void;
  /**
   * Storage was read from disk anew once the folder took writes again: what held it meanwhile
   * may have kept none of the outage's writes, nor read what was stored before it. At the next
   * catch-up all this window changed since before the outage goes over what storage holds, or,
   * while the outage still holds here, once it ends. False when no outage was seen.
   */
  retake(): boolean;
}

export interface StoreStorageOptions {
  /** Copies an unreadable stored value to a file beside the data. */
  setAside?: SetAside;
  /** Writes the window's state again: a value that blocked its writes has reached its file. */
  rewrite?: () => void;
  /** Tells the other windows of this window's changes while web storage cannot. */
  share?: (changes: FieldChange[]) => void;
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

/** Null for a step that threw: a message list the serialiser cannot take fails the same way. */
function guarded<T>(step: () => T | null): T | null {
  try {
    return step();
  } catch {
    return null;
  }
}

export function createStoreStorage(
  open: () => WebStorage | null | undefined,
  problems: StorageProblems,
  { setAside, rewrite, share }: StoreStorageOptions = {},
): StoreStorage {
  let web: WebStorage | null | undefined;
  let known: { raw: string; blob: Blob } | null = null;
  let synced: Fields | null = null;
  let replacing = false;
  let foundUnreadable = false;
  let foundNothing = false;
  // Nothing was readable when this window started: what storage holds once it is back was never
  // seen here, so its records missing here are none of this window's removals.
  let startedEmpty: boolean | null = null;
  let outage = false;
  // What the other windows have heard of this window's state during an outage.
  let told: Fields = new Map();
  // What this window knew to be stored when an outage began (nothing, if it found nothing),
  // until storage has been read from disk anew after it.
  let outageBase: Fields | null = null;
  let retaken = false;
  const ownChanges = createChangeJournal();
  const unreadable = createUnreadableKeeper(problems, setAside, () => rewrite?.());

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

  return {
    getItem(name) {
      const s = storage();
      if (outage) return null;
      const raw = s ? readRaw(s, name) : null;
      if (s) unreadable.showCopy(s);
      foundNothing = raw === null;
      startedEmpty ??= foundNothing;
      if (raw === null) return null;
      const blob = blobOf(raw);
      if (!blob) {
        foundUnreadable = true;
        return null;
      }
      known = { raw, blob };
      return blob as unknown as StorageValue<PersistedState>;
    },

    setItem(name, value) {
      const s = storage();
      if (!s) return;
      const ours = fieldsOf(value.state);
      // What this window changed: a catch-up has made the stored fields it took its base.
      if (synced) ownChanges.add(diffFields(synced, ours));
      if (outage) {
        const changes = diffFields(told, ours, true);
        told = ours;
        if (changes.length > 0) share?.(changes);
      }
      const raw = readRaw(s, name);
      const fresh = raw === null ? null : blobOf(raw);
      if (raw !== null && !fresh && !unreadable.keep(s, raw) && !replacing) return;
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
      } else if (replacing) {
        // A reset or an import replaces the whole state on the user's word: it is stored whole or
        // not at all, and the caller gives the window back what it held.
        problems.report("notSaved");
      } else {
        const stored = fresh && current ? fieldsOf(fresh.state) : null;
        const fitted = guarded(() => fitQuota(fields, stored, (f) => tryWrite(s, name, f, version) === null));
        if (!fitted) {
          problems.report("notSaved");
          return;
        }
        // What was left out counts as stored, so later writes carry the stored form along instead
        // of failing on it again; a field kept at its stored value still waits for a write.
        synced = new Map(ours);
        for (const field of fitted.keptStored) {
          if (stored?.has(field)) synced.set(field, stored.get(field));
          else synced.delete(field);
        }
        if (fitted.left.length === 1 && fitted.left[0] === imagesLeft) problems.report("imagesNotSaved");
        else problems.report("partlyNotSaved", fitted.left.join("、"));
      }
    },

    catchUp(state) {
      if (outage) return null;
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
        } else if (unstored && stored !== undefined) {
          // Both changed it: a list of records takes ours record by record over the stored
          // one; any other field keeps the stored change, as ours was never stored.
          taken.set(field, mergeRecordLists(field, was, mine, stored));
          shared.set(field, stored);
        } else if (stored !== undefined) {
          taken.set(field, stored);
          shared.set(field, stored);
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

    rebase() {
      if (outageBase) {
        synced = new Map(outageBase);
        if (retaken) outageBase = null;
        retaken = false;
        startedEmpty = false;
        known = null;
        return;
      }
      const s = storage();
      const raw = s ? readRaw(s, storeName) : null;
      const blob = raw === null || startedEmpty ? null : parseBlob(raw);
      synced = blob && isCurrent(blob) ? fieldsOf(blob.state) : new Map();
      startedEmpty = false;
      known = null;
    },

    replayOwnChanges() {
      const s = storage();
      const raw = s ? readRaw(s, storeName) : null;
      const blob = raw === null ? null : parseBlob(raw);
      if (!blob || !isCurrent(blob)) return null;
      const stored = fieldsOf(blob.state);
      let fields = stored;
      for (const entry of ownChanges.recent()) fields = applyChanges(fields, entry);
      synced = stored;
      known = null;
      return stateOf(fields) as unknown as PersistedState;
    },

    setOutage(on, state) {
      const was = outage;
      if (on && !outage) {
        told = fieldsOf(state);
        outageBase ??= startedEmpty ? new Map() : new Map(synced ?? []);
      }
      outage = on;
      // Storage kept nothing of the outage: what it holds is the base the state goes over.
      if (was && !on) this.rebase();
      return was;
    },

    tookShared(state) {
      told = fieldsOf(state);
    },

    retake() {
      if (!outageBase) return false;
      if (outage) {
        retaken = true;
        return true;
      }
      synced = outageBase;
      outageBase = null;
      known = null;
      return true;
    },

    foundNothing: () => foundNothing,

    takeUnreadable() {
      const found = foundUnreadable;
      foundUnreadable = false;
      return found;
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
