import { describe, expect, it } from "vitest";
import { blockEnds, blockSize } from "./textBlocks";

const pieces = (text: string, ends: number[]) => [0, ...ends].map((from, i) => text.slice(from, ends[i] ?? text.length));

describe("blockEnds", () => {
  const line = (n: number) => `${"字".repeat(n - 1)}\n`;

  it.each<[string, string, number[]]>([
    ["a short text is one block", "短", []],
    ["a block ends after the first line break past its size", line(1500) + line(800) + line(10), [2300]],
    ["a line break at the block's last character ends it there", line(blockSize) + "尾", [blockSize]],
    ["a line without a break up to a few blocks stays open", "字".repeat(blockSize * 3), []],
  ])("%s", (_, text, ends) => {
    expect(blockEnds(text)).toEqual(ends);
    expect(pieces(text, ends).join("")).toBe(text);
  });

  it("splits a line without breaks where a grapheme ends", () => {
    const family = "👨\u200D👩\u200D👧\u200D👦";
    const text = "a".repeat(blockSize * 4 - 3) + family + "b".repeat(100);
    const ends = blockEnds(text);
    expect(ends).toEqual([blockSize * 4 - 3]);
    expect(pieces(text, ends)[1].startsWith(family)).toBe(true);
  });

  it("finds the same blocks piece by piece as at once", () => {
    const text = Array.from({ length: 300 }, (_, i) => `第 ${i} 行${i % 7 === 0 ? "x".repeat(9000) : ""}\n`).join("");
    let ends: number[] = [];
    for (let at = 0; at < text.length; at += 997) ends = blockEnds(text.slice(0, at), ends);
    expect(blockEnds(text, ends)).toEqual(blockEnds(text));
  });
});
