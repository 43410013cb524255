import { vi } from "vitest";
import { createAppStore, type AppStoreHook } from "../createStore";
import { rereadStore } from "../keySync";
import { createStorageProblems, type ProblemChannel, type StorageProblems } from "../storageProblem";
import type { WebStorage } from "../storage";
import type { SetAside } from "../unreadableCopy";
import { SharedStorage, type StorageEventLike } from "./fakeStorage";

/** Ids and clock made predictable, so stored texts can be compared whole. */
export function predictable(start = 1_700_000_000_000): void {
  let n = 0;
  vi.spyOn(crypto, "randomUUID").mockImplementation(() => `id-${++n}` as `${string}-${string}-${string}-${string}-${string}`);
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(start);
}

export interface TestWindow {
  store: AppStoreHook;
  problems: StorageProblems;
  storage: WebStorage;
  /** Re-reads that this window ran after storage events. */
  rereads: StorageEventLike[];
}

/** A window of the program: its own store over the shared storage, re-reading on every storage event. */
export function openWindow(
  disk: SharedStorage,
  { setAside, changes }: { setAside?: SetAside; changes?: ProblemChannel } = {},
): TestWindow {
  const problems = createStorageProblems();
  const rereads: StorageEventLike[] = [];
  const win: Partial<TestWindow> = { problems, rereads };
  win.storage = disk.window((event) => {
    rereads.push(event);
    void rereadStore(win.store!);
  });
  win.store = createAppStore({ storage: () => win.storage, problems, setAside, changes });
  return win as TestWindow;
}

export { SharedStorage };

/**
 * Lines between windows like BroadcastChannel's: a message reaches every other end, later, as a
 * copy. `pending` tells how many are on their way.
 */
export function channelEnds(count: number): { ends: ProblemChannel[]; pending: () => number } {
  const listeners: ((event: { data: unknown }) => void)[][] = Array.from({ length: count }, () => []);
  let pending = 0;
  const ends = listeners.map((own, i) => ({
    postMessage(data: unknown) {
      listeners.forEach((theirs, j) => {
        if (j === i) return;
        const copy = structuredClone(data);
        pending++;
        setTimeout(() => {
          pending--;
          theirs.forEach((listener) => listener({ data: copy }));
        }, 0);
      });
    },
    addEventListener(_type: "message", listener: (event: { data: unknown }) => void) {
      own.push(listener);
    },
  }));
  return { ends, pending: () => pending };
}
