import { describe, expect, it } from "vitest";
import { colorWithAlpha } from "./colorAlpha";

describe("colorWithAlpha", () => {
  it.each([
    ["#777", "16", "#77777716"],
    ["#999", "16", "#99999916"],
    ["#aBc", "18", "#aaBBcc18"],
    ["#534AB7", "16", "#534AB716"],
    // Not a short hex colour: left alone rather than guessed at.
    ["#77", "16", "#7716"],
    ["#7777", "16", "#777716"],
    ["777", "16", "77716"],
  ])("%s + %s gives %s", (color, alpha, expected) => {
    expect(colorWithAlpha(color, alpha)).toBe(expected);
  });
});
