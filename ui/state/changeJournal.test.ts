import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FieldChange } from "./changeOps";
import { createChangeJournal, journalSpan } from "./changeJournal";

const change = (n: number): FieldChange[] => [{ field: "pomodoro", whole: true, value: { seconds: n } }];
const seconds = (entries: FieldChange[][]) => entries.map((e) => (e[0] as { value: { seconds: number } }).value.seconds);

describe("a window's journal of its own recent changes", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gives the changes of the last span, oldest first, and none that changed nothing", () => {
    const journal = createChangeJournal();
    journal.add(change(1));
    vi.advanceTimersByTime(journalSpan - 1000);
    journal.add(change(2));
    journal.add([]);
    expect(seconds(journal.recent())).toEqual([1, 2]);
    vi.setSystemTime(Date.now() + 2000);
    expect(seconds(journal.recent())).toEqual([2]);
  });

  // A burst of writes followed by quiet: the records of every write were held until the next one.
  it("lets go of its changes once they are older than the span, with no later change", () => {
    const journal = createChangeJournal();
    for (let n = 0; n < 50; n++) {
      journal.add(change(n));
      vi.advanceTimersByTime(20);
    }
    vi.advanceTimersByTime(journalSpan - 500);
    expect(journal.held).toBeGreaterThan(0);
    vi.advanceTimersByTime(1000);
    expect(journal.held).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
