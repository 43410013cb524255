import { invoke, isInApp, listen } from "../app/bridge";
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

// The windows' own line to each other, beside web storage: it carries what web storage could
// not keep (a notice of a write too large, the changes made while the data folder refuses writes).
function channel(name: string): BroadcastChannel | undefined {
  return isInApp() && typeof BroadcastChannel !== "undefined" ? new BroadcastChannel(name) : undefined;
}

const problemChannel = channel("pebblo-storage-problems");
if (problemChannel) storageProblems.share?.(problemChannel);

/** This window's copy of the client store. */
export const useAppStore = createAppStore({
  storage: browserStorage,
  problems: storageProblems,
  setAside: isInApp() ? setAside : undefined,
  changes: channel("pebblo-store-changes"),
});

// The program tells when WebKit's storage process ended and a new one took over: what that one
// read from disk misses the last writes, which every window still holds.
if (isInApp()) {
  listen<{ reread?: unknown } | null>("web-storage-back", ({ payload }) => useAppStore.storageBack(payload?.reread === true)).catch((error: unknown) => console.error("监听 web-storage-back 失败:", error));
}
