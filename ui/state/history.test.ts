import { describe, expect, it } from "vitest";
import { sessionTitleFrom } from "./factories";
import { budgetOf, clampBudget, legacyBudget, trimHistory } from "./history";
import { estimateTokens, messageCost } from "./tokens";

describe("estimateTokens", () => {
  it.each([
    ["", 0],
    [" \t\n\u3000\ufeff", 0],
    ["user", 1],
    ["assistant", 3],
    ["hello", 2],
    ["a  b", 1],
    ["你好", 3],
    ["汉".repeat(50), 56],
    // A character outside the BMP is two code units, neither of them CJK.
    ["😀", 1],
    ["𠀀".repeat(4), 2],
    ["  x  ", 1],
  ])("%j estimates %i", (text, tokens) => {
    expect(estimateTokens(text)).toBe(tokens);
  });
});

describe("messageCost", () => {
  it.each([
    [{ role: "user", content: "hello" }, 11],
    [{ role: "assistant", content: "" }, 11],
    [{ role: "user", content: "   " }, 9],
    [{ role: "user", content: "汉".repeat(50) }, 65],
  ])("%j costs %i", (message, cost) => {
    expect(messageCost(message)).toBe(cost);
  });

  it("reads a message's text once, however often the session is counted again", () => {
    let reads = 0;
    const long = {
      role: "assistant",
      get content() {
        reads++;
        return "字".repeat(200_000);
      },
    };
    const session = [long, { role: "user", content: "再来" }];
    const costs = [0, 1, 2].map(() => session.reduce((sum, m) => sum + messageCost(m), 0));
    expect(new Set(costs).size).toBe(1);
    expect(reads).toBe(1);
  });
});

describe("context budget", () => {
  it.each<[unknown, number | undefined, number]>([
    [12.5, undefined, 500],
    [1e9, undefined, 128000],
    [4000.5, undefined, 4001],
    ["8000", undefined, 4000],
    ["8000", 100, 500],
    [NaN, 6000, 6000],
    [Infinity, undefined, 4000],
  ])("clampBudget(%j, %j) is %i", (value, fallback, budget) => {
    expect(clampBudget(value, fallback)).toBe(budget);
  });

  it.each<[unknown, number]>([
    [20, 8000],
    [1, 500],
    [1000, 128000],
    ["20", 4000],
    [undefined, 4000],
  ])("legacyBudget(%j) is %i", (turns, budget) => {
    expect(legacyBudget(turns)).toBe(budget);
  });

  it("budgetOf clamps whatever the settings hold", () => {
    expect(budgetOf({ contextTokenBudget: 300000 })).toBe(128000);
    expect(budgetOf({ contextTokenBudget: "x" as unknown as number })).toBe(4000);
  });
});

/** A user message whose cost is exactly `cost`: 9 for the frame and role, the rest in Latin text. */
function costing(cost: number, tag: string) {
  const message = { role: "user", content: tag.padEnd((cost - 9) * 4, "x") };
  expect(messageCost(message)).toBe(cost);
  return message;
}

describe("trimHistory", () => {
  it.each<[string, number[], number, number]>([
    ["keeps all that fit", [100, 100, 100], 500, 3],
    ["keeps the newest alone when it is over budget", [100, 900], 500, 1],
    ["stops at the first message that does not fit", [300, 100, 300], 500, 2],
    ["takes nothing older than a gap", [100, 300, 300], 500, 1],
    ["counts up to the budget inclusive", [250, 250], 500, 2],
    ["nothing from nothing", [], 500, 0],
  ])("%s", (_name, costs, budget, kept) => {
    const messages = costs.map((c, i) => costing(c, `m${i}`));
    const result = trimHistory(messages, { contextTokenBudget: budget });
    expect(result).toEqual(messages.slice(messages.length - kept));
  });

  it("reads the budget through the clamp", () => {
    const messages = [costing(400, "a"), costing(400, "b")];
    expect(trimHistory(messages, { contextTokenBudget: 10 })).toHaveLength(1);
  });
});

describe("sessionTitleFrom", () => {
  it.each([
    ["", "新会话"],
    ["    ", " "],
    ["  你好\n\n世界", " 你好 世界"],
    ["abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"],
  ])("%j gives %j", (text, title) => {
    expect(sessionTitleFrom(text)).toBe(title);
  });
});
