import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../app/testing/deferred";
import { notify } from "./notify";
import { ReminderScheduler, type ReminderJob } from "./reminderScheduler";

vi.mock("./notify", () => ({ notify: vi.fn() }));

const shown = vi.mocked(notify);
const start = new Date(2025, 4, 14, 16, 30, 12).getTime();
const second = 1000;
const minute = 60 * second;
const hour = 60 * minute;
const day = 24 * hour;

let scheduler: ReminderScheduler;
let fired: Array<{ id: string; at: number }>;

function job(dueIn: number, extra: Partial<ReminderJob> = {}): ReminderJob {
  return { id: "t1", text: "交报告", dueAt: start + dueIn, fired: false, ...extra };
}

function schedule(j: ReminderJob) {
  scheduler.schedule(j, (id) => fired.push({ id, at: Date.now() }));
}

/** Timers and the wall clock move together, as while the computer is awake. */
const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);
/** Only the wall clock moves: a suspend, or the user setting the clock. */
const setClock = (ms: number) => vi.setSystemTime(ms);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(start);
  shown.mockReset().mockResolvedValue(undefined);
  scheduler = new ReminderScheduler();
  fired = [];
});

afterEach(() => {
  vi.useRealTimers();
});

describe("ReminderScheduler", () => {
  it.each([
    ["due now", job(0)],
    ["due in the past", job(-minute)],
    ["marked fired", job(hour, { fired: true })],
  ])("starts no timer for a job %s", async (_name, j) => {
    schedule(j);
    expect(scheduler.timers.size).toBe(0);
    await advance(2 * hour);
    expect(shown).not.toHaveBeenCalled();
    expect(fired).toEqual([]);
  });

  it.each([
    // name, due in, wall clock set to (relative to the start), then timers advanced, fired?
    ["a month ahead: not yet at 29.9 days", 30 * day, null, 29.9 * day, false],
    ["a month ahead: not 1 ms early", 30 * day, null, 30 * day - 1, false],
    ["a month ahead: at its time", 30 * day, null, 30 * day, true],
    ["asleep for 10 hours, 60 s of timers: at the next wake", 5 * hour, 10 * hour, minute, true],
    ["clock set back an hour: not at the old time", 2 * hour, -hour, 2 * hour, false],
    ["clock set back an hour: at the due time", 2 * hour, -hour, 3 * hour, true],
  ])("%s", async (_name, dueIn, clock, timers, expected) => {
    const j = job(dueIn);
    schedule(j);
    if (clock !== null) setClock(start + clock);
    await advance(timers);
    if (!expected) {
      expect(fired).toEqual([]);
      expect(shown).not.toHaveBeenCalled();
      return;
    }
    expect(shown.mock.calls).toEqual([["Pebblo提醒 🔔", "交报告"]]);
    expect(fired).toHaveLength(1);
    expect(fired[0].id).toBe("t1");
    expect(fired[0].at).toBeGreaterThanOrEqual(j.dueAt);
    expect(scheduler.timers.size).toBe(0);
  });

  it("keeps one chain when one id is scheduled twice", async () => {
    schedule(job(3 * minute));
    await advance(90 * second);
    schedule(job(3 * minute, { text: "新的文字" }));
    expect(scheduler.timers.size).toBe(1);
    await advance(10 * minute);
    expect(shown.mock.calls).toEqual([["Pebblo提醒 🔔", "新的文字"]]);
    expect(fired).toHaveLength(1);
  });

  it.each<[string, number, (s: ReminderScheduler) => void, string[]]>([
    // name, when it stops (the links are 60 s long), how, the ids that fire afterwards
    ["cancel at the first link", 0, (s) => s.cancel("t1"), ["other"]],
    ["cancel at a later link", 150 * second, (s) => s.cancel("t1"), ["other"]],
    ["cancelAll at the first link", 0, (s) => s.cancelAll(), []],
    ["cancelAll at a later link", 150 * second, (s) => s.cancelAll(), []],
  ])("%s stops the chain", async (_name, after, stop, remaining) => {
    schedule(job(3 * minute));
    schedule({ ...job(5 * minute), id: "other" });
    await advance(after);
    stop(scheduler);
    await advance(hour);
    expect(fired.map((f) => f.id)).toEqual(remaining);
    expect(scheduler.timers.size).toBe(0);
  });

  it("leaves the entry and skips onFire when the notification fails, without an unhandled rejection", async () => {
    shown.mockRejectedValue(new Error("通知服务不可用"));
    schedule(job(minute));
    await advance(minute);
    expect(shown).toHaveBeenCalledTimes(1);
    expect(fired).toEqual([]);
    expect([...scheduler.timers.keys()]).toEqual(["t1"]);
    expect(scheduler.isFiring("t1")).toBe(false);
  });

  it("counts a job as firing while its notification is out", async () => {
    const answer = deferred<void>();
    shown.mockReturnValue(answer.promise);
    schedule(job(minute));
    await advance(minute);
    expect(scheduler.isFiring("t1")).toBe(true);
    scheduler.cancelAll();
    answer.resolve();
    await advance(0);
    expect(scheduler.isFiring("t1")).toBe(false);
    expect(fired.map((f) => f.id)).toEqual(["t1"]);
  });
});
