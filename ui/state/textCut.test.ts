import { describe, expect, it } from "vitest";
import { parseExtractedMemories } from "../ai/memoryExtraction";
import { cutText, wellFormedText, wellFormedValue } from "./textCut";

const emoji = "😀"; // one character, two code units
const family = "👨\u200D👩\u200D👧\u200D👦"; // one grapheme of seven characters
const pad = (n: number) => "字".repeat(n);
const isWellFormed = (s: string) => !/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(s);

describe("cutText at 120 characters", () => {
  it.each([
    ["emoji count one each", emoji.repeat(130), emoji.repeat(120)],
    ["an emoji as the 120th character stays", pad(119) + emoji + "尾", pad(119) + emoji],
    ["an emoji as the 121st is after the cut", pad(120) + emoji, pad(120)],
    ["a family emoji across the cut is left out whole", "a".repeat(119) + family, "a".repeat(119)],
    ["a family emoji that ends at the cut stays", "a".repeat(113) + family + "尾", "a".repeat(113) + family],
    ["a combining mark stays with its letter", pad(119) + "e\u0301", pad(119)],
    ["a flag of two regional indicators is not split", pad(119) + "🇨🇳", pad(119)],
    ["a text of exactly 120 characters in 240 units stays", emoji.repeat(120), emoji.repeat(120)],
    ["plain text longer than the limit", "a".repeat(130), "a".repeat(120)],
    ["plain text within the limit", "短文本", "短文本"],
    ["the empty text", "", ""],
  ])("%s", (_name, text, cut) => {
    expect(cutText(text, 120)).toBe(cut);
    expect(isWellFormed(cutText(text, 120))).toBe(true);
  });

  it("cuts to nothing at a limit of 0, and a grapheme longer than the limit to nothing", () => {
    expect([cutText(emoji, 0), cutText(emoji, 1), cutText(family, 3), cutText(family, 7)]).toEqual(["", emoji, "", family]);
  });

  it("keeps extracted memories to 120 characters, graphemes whole", () => {
    const reply = JSON.stringify([
      { kind: "fact", content: emoji.repeat(130), confidence: 0.9 },
      { kind: "fact", content: "a".repeat(119) + family, confidence: 0.9 },
    ]);
    expect(parseExtractedMemories(reply).map((m) => m.content)).toEqual([emoji.repeat(120), "a".repeat(119)]);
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
