import { describe, expect, it } from "vitest";
import { parseExtractedMemories } from "../ai/memoryExtraction";
import { cutText, wellFormedText, wellFormedValue } from "./textCut";

const emoji = "😀"; // two code units
const pad = (n: number) => "字".repeat(n);
const isWellFormed = (s: string) => !/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(s);

describe("cutText at 120 code units", () => {
  it.each([
    ["an emoji at 119 (its pair would straddle the cut) is left out", pad(119) + emoji + "尾", pad(119)],
    ["an emoji at 118 ends the cut whole", pad(118) + emoji + "尾", pad(118) + emoji],
    ["an emoji at 120 begins after the cut", pad(120) + emoji, pad(120)],
    ["an emoji at 121 is after the cut", pad(121) + emoji, pad(120)],
    ["a text of exactly 120 units with an emoji at its end stays", pad(118) + emoji, pad(118) + emoji],
    ["a combining mark is a character of its own", pad(119) + "e\u0301", pad(119) + "e"],
    ["plain text longer than the limit", "a".repeat(130), "a".repeat(120)],
    ["plain text within the limit", "短文本", "短文本"],
    ["the empty text", "", ""],
  ])("%s", (_name, text, cut) => {
    expect(cutText(text, 120)).toBe(cut);
    expect(isWellFormed(cutText(text, 120))).toBe(true);
  });

  it("cuts to nothing at a limit of 0 or 1 before a pair", () => {
    expect([cutText(emoji, 0), cutText(emoji, 1), cutText(emoji, 2)]).toEqual(["", "", emoji]);
  });

  it("keeps an extracted memory with an emoji at the cut well formed", () => {
    const reply = JSON.stringify([{ kind: "fact", content: pad(119) + emoji + "之后", confidence: 0.9 }]);
    expect(parseExtractedMemories(reply)).toEqual([{ kind: "fact", content: pad(119), confidence: 0.9 }]);
  });
});

describe("wellFormedText", () => {
  it.each([
    ["a lone high surrogate at the end", `记忆${"\uD83D"}`, "记忆\uFFFD"],
    ["a lone low surrogate at the start", "\uDE00记忆", "\uFFFD记忆"],
    ["two high surrogates before one low", "\uD83D\uD83D\uDE00", `\uFFFD${emoji}`],
    ["whole pairs stay", `a${emoji}b`, `a${emoji}b`],
    ["plain text stays", "plain 文本", "plain 文本"],
  ])("%s", (_name, text, fixed) => {
    expect(wellFormedText(text)).toBe(fixed);
  });

  it("mends every text of a JSON value, keys included, and leaves the rest", () => {
    const body = { model: "m", n: 1, ok: true, none: null, messages: [{ role: "user", content: "x\uD83D" }], ["k\uDE00"]: "v" };
    expect(wellFormedValue(body)).toEqual({
      model: "m",
      n: 1,
      ok: true,
      none: null,
      messages: [{ role: "user", content: "x\uFFFD" }],
      ["k\uFFFD"]: "v",
    });
  });
});
