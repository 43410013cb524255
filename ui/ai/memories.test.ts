import { describe, expect, it } from "vitest";
import { mergeMemories } from "./memories";
import type { MemoryItem } from "../state/types";

const memory = (id: string, content: string, updatedAt: number, extra: Partial<MemoryItem> = {}): MemoryItem => ({
  id,
  kind: "note",
  content,
  confidence: 0.5,
  createdAt: updatedAt,
  updatedAt,
  ...extra,
});

describe("mergeMemories", () => {
  it("merges content that differs only in spacing into the stored item", () => {
    const stored = [memory("a", "喜欢 喝茶", 1, { confidence: 0.9 }), memory("b", "住在上海", 5)];
    const merged = mergeMemories(stored, [memory("n", "  喜欢\n喝茶 ", 10, { kind: "preference", confidence: 0.4 })]);
    expect(merged).toEqual([
      { id: "a", kind: "preference", content: "喜欢 喝茶", confidence: 0.9, createdAt: 1, updatedAt: 10 },
      memory("b", "住在上海", 5),
    ]);
  });

  it("puts new items first with collapsed content, skips blank ones, keeps equal times in order", () => {
    const merged = mergeMemories([memory("a", "旧", 3)], [memory("n1", " 新  的 ", 3), memory("n2", " \t", 9), memory("n3", "另一个", 3)]);
    expect(merged.map((m) => [m.id, m.content])).toEqual([["n3", "另一个"], ["n1", "新 的"], ["a", "旧"]]);
  });

  it("keeps the 80 most recently updated", () => {
    const stored = Array.from({ length: 80 }, (_, i) => memory(`m${i}`, `记忆${i}`, i + 1));
    const merged = mergeMemories(stored, [memory("new", "最新", 100)]);
    expect(merged).toHaveLength(80);
    expect(merged[0].id).toBe("new");
    expect(merged.some((m) => m.id === "m0")).toBe(false);
  });

  it("does not change its inputs", () => {
    const stored = [memory("a", "x", 1)];
    mergeMemories(stored, [memory("b", "x", 2, { kind: "fact" })]);
    expect(stored).toEqual([memory("a", "x", 1)]);
  });
});
