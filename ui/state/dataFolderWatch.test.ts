import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { folderCheckInterval, watchDataFolder, type DataFolderReply } from "./dataFolderWatch";
import { createStorageProblems, storageProblemTexts } from "./storageProblem";

const full: DataFolderReply = { notice: "存储空间不足：数据所在的磁盘只剩 1.0 MB，之后的更改可能无法保存。", problem: "full", onboarded: true };
const fine: DataFolderReply = { notice: null, problem: null };

function setup(replies: DataFolderReply[]) {
  const problems = createStorageProblems();
  const listeners = new Set<() => void>();
  const check = vi.fn(async () => replies.shift() ?? fine);
  const outage = vi.fn();
  const stop = watchDataFolder({
    problems,
    subscribe: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    check,
    outage,
  });
  const write = () => listeners.forEach((l) => l());
  return { problems, check, stop, write, outage };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("watchDataFolder", () => {
  it("checks at start and shows the program's notice while the folder fails, until it passes", async () => {
    const { problems, check, stop, outage } = setup([full, full]);
    await vi.advanceTimersByTimeAsync(0);
    expect(problems.current()?.message).toBe(full.notice);
    await vi.advanceTimersByTimeAsync(folderCheckInterval);
    expect(problems.current()?.message).toBe(full.notice);
    await vi.advanceTimersByTimeAsync(folderCheckInterval);
    expect(problems.current()).toBeNull();
    expect(check).toHaveBeenCalledTimes(3);
    // The store is told each answer: it shares changes over its own line while the folder fails.
    expect(outage.mock.calls).toEqual([[true, true], [true, true], [false, false]]);
    // A passing folder is not looked at again without a write.
    await vi.advanceTimersByTimeAsync(10 * folderCheckInterval);
    expect(check).toHaveBeenCalledTimes(3);
    stop();
  });

  it("looks again after writes, at most once per interval", async () => {
    const { problems, check, stop, write } = setup([fine, full]);
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 40; i++) {
      write();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(check).toHaveBeenCalledTimes(2);
    expect(problems.current()?.message).toBe(full.notice);
    stop();
  });

  it("leaves a failed write's notice in front and shows the folder's once that is gone", async () => {
    const { problems, stop } = setup([full]);
    problems.report("notSaved");
    await vi.advanceTimersByTimeAsync(0);
    expect(problems.current()?.message).toBe(storageProblemTexts.notSaved);
    problems.saved();
    expect(problems.current()?.message).toBe(full.notice);
    problems.dismiss();
    expect(problems.current()).toBeNull();
    stop();
  });

  it("stops checking when stopped, and a program without an answer changes nothing", async () => {
    const problems = createStorageProblems();
    const check = vi.fn(async () => Promise.reject("unknown command"));
    const stop = watchDataFolder({ problems, subscribe: () => () => {}, check });
    await vi.advanceTimersByTimeAsync(folderCheckInterval * 3);
    expect(problems.current()).toBeNull();
    stop();
    expect(check).toHaveBeenCalledTimes(1);
  });
});
