import { create } from "zustand";
import { persist } from "zustand/middleware";
import { bindActions } from "./actions";
import { copyDefaultSettings, makeChatState, makePetStats, makePomodoro } from "./factories";
import { applyChanges, type FieldChange } from "./changeOps";
import { merge, migrate, nestsTooDeep, partialize, storeName, storeVersion } from "./persist";
import { fieldsOf, stateOf } from "./storedText";
import { createStoreStorage, type WebStorage } from "./storage";
import type { SetAside } from "./unreadableCopy";
import { createStorageProblems, type ProblemChannel, type StorageProblems } from "./storageProblem";
import type { AppState, AppStore, PersistedState } from "./types";

export function initialState(): AppState {
  return {
    ...makeChatState(),
    isLoading: false,
    todos: [],
    pomodoro: makePomodoro(),
    petStats: makePetStats(),
    petEvent: undefined,
    memories: [],
    agentActionLogs: [],
    pendingDialogDraft: undefined,
    settings: copyDefaultSettings(),
  };
}

export interface StoreOptions {
  /** Opens the shared web storage; may throw or give nothing, and the store then lives in memory. */
  storage: () => WebStorage | null | undefined;
  problems?: StorageProblems;
  /** Copies a stored value that cannot be read to a file beside the data (the program does). */
  setAside?: SetAside;
  /** Carries each write's changes to the other windows while web storage cannot keep them. */
  changes?: ProblemChannel;
}

/** One window's store; hydrates from web storage synchronously before it returns. */
export function createAppStore({ storage: open, problems = createStorageProblems(), setAside, changes }: StoreOptions) {
  let read: () => AppStore | undefined = () => undefined;
  let write: (state: AppStore) => void = () => {};
  let setState: (next: (state: AppStore) => AppStore) => void = () => {};
  let catchUpNow: (state: AppStore) => AppStore = (state) => state;
  const storage = createStoreStorage(open, problems, {
    setAside,
    rewrite: () => {
      const state = read();
      if (state) write(state);
    },
    share: changes ? (list) => changes.postMessage({ changes: list }) : undefined,
  });
  changes?.addEventListener("message", ({ data }) => {
    const list = (data as { changes?: unknown } | null)?.changes;
    if (!Array.isArray(list)) return;
    setState((state) => {
      const laid = stateOf(applyChanges(fieldsOf(partialize(state)), list as FieldChange[]));
      const next = merge(laid, state);
      // Heard from the other window: nothing of it is told back.
      storage.tookShared(partialize(next));
      return next;
    });
  });
  let settingsTakenOver = 0;
  let created = false;
  let repair = false;
  let startFresh = () => {};
  // Nothing was stored when this window started.
  let startedEmpty = false;
  const hook = create<AppStore>()(
    persist<AppStore, [], [], PersistedState>(
      (set, get) => {
        read = get;
        setState = (next) => set(next(get()), true);
        write = (state) => storage.setItem(storeName, { state: partialize(state), version: storeVersion });
        startFresh = () => set((state) => ({ settings: { ...state.settings, onboardingDone: true } }));
        const catchUp = (state: AppStore): AppStore => {
          const stored = storage.catchUp(partialize(state));
          if (!stored) return state;
          const next = merge(stored, state);
          if (next.settings !== state.settings) settingsTakenOver++;
          return next;
        };
        catchUpNow = catchUp;
        const actions = bindActions(set, catchUp);
        const { factoryReset, importBackup } = actions;
        // Everything else refuses to write over a stored value it could not keep; these two are
        // the way out the storage notice offers.
        actions.factoryReset = () => storage.replacingWhole(factoryReset);
        actions.importBackup = (document) => storage.replacingWhole(() => importBackup(document));
        return { ...initialState(), ...actions };
      },
      {
        name: storeName,
        version: storeVersion,
        storage,
        partialize,
        merge: (persisted, current) => {
          // A stored value holding what the serialiser cannot take again is written back as
          // read, the way a migrated one is: a later write would carry the fields it did not
          // change over from storage, and throw.
          if (!created && nestsTooDeep(persisted)) repair = true;
          return merge(persisted, current);
        },
        migrate,
        onRehydrateStorage: () => (hydrated) => {
          if (!created) startedEmpty = storage.foundNothing();
          if (storage.takeUnreadable() && !created) {
            // What could not be read goes to its file; the windows start from the defaults, and
            // with the onboarding counted as done, since someone used the program before: the
            // pet is drawn and reminders run instead of a window that stays empty for good. The
            // change is written like any other, after the value went aside.
            startFresh();
          }
          const state = read() ?? hydrated;
          if (state && repair) write(state);
          created = true;
          repair = false;
          if (state) storage.markSynced(partialize(state));
        },
      },
    ),
  );
  return Object.assign(hook, {
    /**
     * How often an action took other windows' stored settings over before their storage event
     * arrived; the key sync reloads the keys for those as it does for a re-read that changed them.
     */
    settingsTakenOver: () => settingsTakenOver,
    /** The data folder cannot keep writes (on) or can again (off): see `StoreStorage.setOutage`. */
    storageOutage(on: boolean, onboarded = false) {
      const state = read();
      if (!state) return;
      const was = storage.setOutage(on, partialize(state));
      if (was && !on) storeAgain();
      // A folder WebKit cannot write to can give a window nothing of what it held: the program's
      // marker still says the onboarding was done, so the pet is drawn and reminders run.
      if (on && onboarded && startedEmpty && !state.settings.onboardingDone) startFresh();
    },
    /**
     * Web storage lost what it had not written out yet (its process ended): see `replayOwnChanges`.
     * `reread`: the program had it read from disk anew after the folder refused writes: see `retake`.
     */
    storageBack(reread = false) {
      if (reread && storage.retake()) return storeAgain();
      const replayed = storage.replayOwnChanges();
      if (replayed) setState((state) => merge(replayed, state));
      else storeAgain();
    },
  });

  function storeAgain() {
    setState((state) => catchUpNow(state));
  }
}

export type AppStoreHook = ReturnType<typeof createAppStore>;
