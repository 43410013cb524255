// WebKit writes web storage to disk on its own and tells the page nothing when that fails
// (a full disk, a read-only folder): the store's own write succeeds, and the change is gone
// after a restart. So the window asks the program about its data folder at start and after
// its writes, at most once per interval, and again on that interval while the folder fails.
import { invoke } from "../app/bridge";
import type { StorageProblems } from "./storageProblem";

export const folderCheckInterval = 3000;

export interface DataFolderReply {
  notice: string | null;
  problem: string | null;
  /** The program's marker of a finished onboarding is there. */
  onboarded?: boolean;
}

export interface DataFolderWatch {
  problems: StorageProblems;
  /** Calls its listener after every store write of this window (or re-read of another's). */
  subscribe: (listener: () => void) => () => void;
  check?: () => Promise<DataFolderReply>;
  /** Told whether the folder refuses writes, and whether the onboarding is done, after every answer. */
  outage?: (on: boolean, onboarded: boolean) => void;
}

/** Starts watching; the returned function stops it. */
export function watchDataFolder({
  problems,
  subscribe,
  check = () => invoke<DataFolderReply>("check_data_folder"),
  outage,
}: DataFolderWatch): () => void {
  let stopped = false;
  let running = false;
  let lastCheck = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const later = (delay: number) => {
    if (timer !== undefined || stopped) return;
    timer = setTimeout(() => {
      timer = undefined;
      void run();
    }, delay);
  };

  const run = async () => {
    if (running || stopped) return;
    running = true;
    lastCheck = Date.now();
    let failing = false;
    try {
      const reply = await check();
      const notice = typeof reply?.notice === "string" ? reply.notice : null;
      failing = notice !== null;
      if (!stopped) {
        problems.folder?.(notice);
        outage?.(failing, reply?.onboarded === true);
      }
    } catch {
      // A program that cannot answer has nothing to say about the folder.
    } finally {
      running = false;
    }
    // Space coming back leaves no trace in this window, so a failing folder is looked at again.
    if (failing) later(folderCheckInterval);
  };

  const written = () => later(Math.max(0, lastCheck + folderCheckInterval - Date.now()));

  const unsubscribe = subscribe(written);
  void run();
  return () => {
    stopped = true;
    unsubscribe();
    if (timer !== undefined) clearTimeout(timer);
  };
}
