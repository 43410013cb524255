import { describe, expect, it } from "vitest";
import { errorLine } from "./ViewErrorBoundary";

describe("errorLine", () => {
  const family = "👨\u200D👩\u200D👧\u200D👦";
  it.each([
    ["a short message stays", new Error("坏了"), "坏了"],
    ["200 emoji are 200 characters", new Error("😀".repeat(201)), `${"😀".repeat(200)}…`],
    ["a joined emoji across the cut is left out whole", new Error("a".repeat(199) + family), `${"a".repeat(199)}…`],
    ["a message of exactly 200 characters has no ellipsis", new Error("😀".repeat(200)), "😀".repeat(200)],
  ])("%s", (_, error, line) => {
    expect(errorLine(error)).toBe(line);
  });
});
