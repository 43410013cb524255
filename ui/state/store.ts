import { invoke, isInApp } from "../app/bridge";
import { createAppStore } from "./createStore";
import { storageProblems } from "./storageProblem";

function browserStorage() {
  // Reading localStorage itself throws where storage is switched off.
  return typeof window === "undefined" ? null : window.localStorage;
}

// Only the program can write a file beside the data; a plain browser keeps the value in web storage.
async function setAside(text: string): Promise<string> {
  const reply = await invoke<{ path: string }>("keep_unreadable_store", { text });
  return reply.path;
}

if (isInApp() && typeof BroadcastChannel !== "undefined") {
  storageProblems.share?.(new BroadcastChannel("pebblo-storage-problems"));
}

/** This window's copy of the client store. */
export const useAppStore = createAppStore({
  storage: browserStorage,
  problems: storageProblems,
  setAside: isInApp() ? setAside : undefined,
});
