import { describe, expect, test } from "vitest";
import { parseChineseNumber } from "./chineseNumber";

describe("parseChineseNumber", () => {
  test.each([
    ["05", 5],
    ["120", 120],
    [" 12 ", 12],
    ["十", 10],
    ["十五", 15],
    ["十十", undefined],
    ["十五六", undefined],
    ["二十", 20],
    ["两十", 20],
    ["零十", 0],
    ["二十三", 23],
    ["三", 3],
    ["零", 0],
    ["一二", undefined],
    ["一百", undefined],
    ["十a", undefined],
    ["", undefined],
    ["１２", undefined],
    // Too long to be a number at all.
    ["9".repeat(400), undefined],
  ])("%j", (text, value) => {
    expect(parseChineseNumber(text)).toBe(value);
  });
});
