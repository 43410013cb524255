import { createAppStore } from "./createStore";
import { storageProblems } from "./storageProblem";

function browserStorage() {
  // Reading localStorage itself throws where storage is switched off.
  return typeof window === "undefined" ? null : window.localStorage;
}

/** This window's copy of the client store. */
export const useAppStore = createAppStore({ storage: browserStorage, problems: storageProblems });
