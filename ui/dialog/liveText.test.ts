import { afterEach, describe, expect, it, vi } from "vitest";
import { LiveText, liveTextInterval } from "./liveText";

afterEach(() => vi.useRealTimers());

describe("LiveText", () => {
  it("shows the first piece at once and the pieces within the interval together at its end", () => {
    vi.useFakeTimers();
    const live = new LiveText();
    const told: string[] = [];
    live.subscribe(() => told.push(live.get()));
    live.set("一");
    expect(told).toEqual(["一"]);
    live.set("一二");
    live.set("一二三");
    expect(told).toEqual(["一"]);
    vi.advanceTimersByTime(liveTextInterval);
    expect(told).toEqual(["一", "一二三"]);
    // After a pause the next piece is shown at once again.
    vi.advanceTimersByTime(liveTextInterval);
    live.set("一二三四");
    expect(told).toEqual(["一", "一二三", "一二三四"]);
  });
});
