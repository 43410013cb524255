import { create } from "zustand";
import { persist } from "zustand/middleware";
import { bindActions } from "./actions";
import { copyDefaultSettings, makeChatState, makePetStats, makePomodoro } from "./factories";
import { merge, migrate, nestsTooDeep, partialize, storeName, storeVersion } from "./persist";
import { createStoreStorage, type WebStorage } from "./storage";
import { createStorageProblems, type StorageProblems } from "./storageProblem";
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
}

/** One window's store; hydrates from web storage synchronously before it returns. */
export function createAppStore({ storage: open, problems = createStorageProblems() }: StoreOptions) {
  const storage = createStoreStorage(open, problems);
  let read: () => AppStore | undefined = () => undefined;
  let settingsTakenOver = 0;
  let created = false;
  let repair = false;
  const hook = create<AppStore>()(
    persist<AppStore, [], [], PersistedState>(
      (set, get) => {
        read = get;
        const catchUp = (state: AppStore): AppStore => {
          const stored = storage.catchUp(partialize(state));
          if (!stored) return state;
          const next = merge(stored, state);
          if (next.settings !== state.settings) settingsTakenOver++;
          return next;
        };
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
          const state = hydrated ?? read();
          if (state && repair) storage.setItem(storeName, { state: partialize(state), version: storeVersion });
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
  });
}

export type AppStoreHook = ReturnType<typeof createAppStore>;
