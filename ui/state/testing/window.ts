import { vi } from "vitest";
import { createAppStore, type AppStoreHook } from "../createStore";
import { rereadStore } from "../keySync";
import { createStorageProblems, type StorageProblems } from "../storageProblem";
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
export function openWindow(disk: SharedStorage, { setAside }: { setAside?: SetAside } = {}): TestWindow {
  const problems = createStorageProblems();
  const rereads: StorageEventLike[] = [];
  const win: Partial<TestWindow> = { problems, rereads };
  win.storage = disk.window((event) => {
    rereads.push(event);
    void rereadStore(win.store!);
  });
  win.store = createAppStore({ storage: () => win.storage, problems, setAside });
  return win as TestWindow;
}

export { SharedStorage };
