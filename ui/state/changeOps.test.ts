import { describe, expect, it } from "vitest";
import { mergeRecordLists } from "./changeOps";

const todo = (id: string, done = false) => ({ id, text: id, done, createdAt: 1 });

describe("laying one window's changes of a list over another's", () => {
  it.each([
    ["both added", [todo("a")], [todo("a"), todo("mine")], [todo("a"), todo("theirs")], ["a", "mine", "theirs"]],
    ["we removed, they added", [todo("a"), todo("b")], [todo("b")], [todo("a"), todo("b"), todo("c")], ["b", "c"]],
    ["they removed what we changed", [todo("a"), todo("b")], [todo("a", true), todo("b")], [todo("b")], ["a", "b"]],
    ["we added first in a list whose new records go first", [todo("a")], [todo("new"), todo("a")], [todo("a"), todo("b")], ["new", "a", "b"]],
    ["nothing to lay over", [], [todo("mine")], undefined, ["mine"]],
  ])("%s", (_what, base, ours, theirs, ids) => {
    const merged = mergeRecordLists("todos", base, ours, theirs) as { id: string }[];
    expect(merged.map((t) => t.id)).toEqual(ids);
  });

  it("takes our version of a record we changed and they left alone", () => {
    const merged = mergeRecordLists("todos", [todo("a")], [todo("a", true)], [todo("a"), todo("b")]) as { done: boolean }[];
    expect(merged.map((t) => t.done)).toEqual([true, false]);
  });

  it.each([
    ["a field that is no list of records", "pomodoro", { seconds: 1 }, { seconds: 2 }, { seconds: 3 }],
    ["records without ids", "todos", [{ text: "x" }], [{ text: "y" }], [{ text: "z" }]],
    ["records with one id twice", "todos", [todo("a")], [todo("a"), todo("a")], [todo("b")]],
  ] as const)("keeps theirs for %s", (_what, field, base, ours, theirs) => {
    expect(mergeRecordLists(field, base, ours, theirs)).toBe(theirs);
  });
});
