import { describe, expect, test } from "vitest";
import { formatDue } from "./formatDue";

describe("formatDue", () => {
  test.each([
    [new Date(2025, 4, 15, 15, 0).getTime(), "5/15 15:00"],
    [new Date(2025, 11, 3, 8, 5).getTime(), "12/3 08:05"],
    [new Date(2025, 0, 1, 0, 0).getTime(), "1/1 00:00"],
    [undefined, ""],
    [0, ""],
    [Number.NaN, ""],
  ])("%s", (time, text) => {
    expect(formatDue(time)).toBe(text);
  });
});
