import { describe, expect, it } from "vitest";
import { createAppStore } from "../state/createStore";
import { SharedStorage } from "../state/testing/fakeStorage";
import type { PetStats } from "../state/types";
import {
  affectionDescription,
  expFillPercent,
  moodEmoji,
  levelUpHint,
  moodDescription,
  timeSinceText,
} from "./growth";

function storeWith(stats: Partial<PetStats>) {
  const store = createAppStore({ storage: () => new SharedStorage().window() });
  store.setState((s) => ({ petStats: { ...s.petStats, ...stats } }));
  return store;
}

describe("gaining experience", () => {
  it.each<[string, Partial<PetStats>, number[], Partial<PetStats>, string | undefined]>([
    ["reaching the need levels up", { level: 1, exp: 90, mood: 50, affection: 50 }, [10], { level: 2, exp: 0, mood: 58, affection: 53 }, "升级啦！现在是 Lv.2"],
    ["just short stays", { level: 1, exp: 89, mood: 50, affection: 50 }, [10], { level: 1, exp: 99, mood: 50, affection: 50 }, undefined],
    ["one level per call, surplus kept", { level: 1, exp: 0 }, [250], { level: 2, exp: 150 }, "升级啦！现在是 Lv.2"],
    ["surplus compared again only at the next gain", { level: 1, exp: 0 }, [250, 5], { level: 2, exp: 155 }, "升级啦！现在是 Lv.2"],
    ["the next gain rolls the surplus over", { level: 2, exp: 150 }, [60], { level: 3, exp: 10 }, "升级啦！现在是 Lv.3"],
    ["mood and affection stop at 100", { level: 1, exp: 95, mood: 100, affection: 99 }, [10], { level: 2, exp: 5, mood: 100, affection: 100 }, "升级啦！现在是 Lv.2"],
  ])("%s", (_name, start, gains, expected, event) => {
    const store = storeWith(start);
    for (const points of gains) store.getState().gainExp(points);
    expect(store.getState().petStats).toMatchObject(expected);
    expect(store.getState().petEvent?.message).toBe(event);
  });
});

describe("mood and affection bounds", () => {
  it.each([
    [150, 100],
    [-5, 0],
    [42.5, 42.5],
  ])("setMood(%d) gives %d", (given, mood) => {
    const store = storeWith({ mood: 50 });
    store.getState().setMood(given);
    expect(store.getState().petStats.mood).toBe(mood);
  });

  it("a click at full affection keeps 100 and records the time", () => {
    const store = storeWith({ affection: 100, lastInteract: 0 });
    const before = Date.now();
    store.getState().interact();
    expect(store.getState().petStats.affection).toBe(100);
    expect(store.getState().petStats.lastInteract).toBeGreaterThanOrEqual(before);
  });

  it("a to-do done, undone and done again raises mood by 4 twice", () => {
    const store = storeWith({ mood: 50 });
    store.getState().addTodo("写周报");
    const id = store.getState().todos[0].id;
    for (let i = 0; i < 3; i++) store.getState().toggleTodo(id);
    expect(store.getState().petStats.mood).toBe(58);
  });
});

describe("panel texts at the thresholds", () => {
  it.each([
    [86, "🥰", "超开心 🥰"],
    [85, "😄", "开心 😄"],
    [61, "😄", "开心 😄"],
    [60, "😊", "还好 😊"],
    [31, "😊", "还好 😊"],
    [30, "😴", "困了 😴"],
    [0, "😴", "困了 😴"],
  ])("mood %d", (mood, emoji, text) => {
    expect(moodEmoji(mood)).toBe(emoji);
    expect(moodDescription(mood)).toBe(text);
  });

  it.each([
    [81, "如胶似漆 💕"],
    [80, "很亲密 💖"],
    [61, "很亲密 💖"],
    [60, "普通朋友 😊"],
    [31, "普通朋友 😊"],
    [30, "刚认识 👋"],
  ])("affection %d", (affection, text) => {
    expect(affectionDescription(affection)).toBe(text);
  });

  const minute = 60_000;
  it.each([
    [0, "刚刚"],
    [minute - 1, "刚刚"],
    [-5 * minute, "刚刚"],
    [minute, "1 分钟前"],
    [59 * minute, "59 分钟前"],
    [60 * minute, "1 小时前"],
    [24 * 60 * minute - 1, "23 小时前"],
    [47 * 60 * minute, "1 天前"],
    [49 * 60 * minute, "2 天前"],
  ])("%d ms since the last interaction reads %s", (elapsed, text) => {
    expect(timeSinceText(1_000_000_000_000, 1_000_000_000_000 + elapsed)).toBe(text);
  });
});

describe("experience bar and the level-up nudge", () => {
  it.each<[number, number, number, string | null]>([
    [3, 250, 250 / 3, "✨ 再聊 50 EXP 就升级啦！"],
    [1, 80, 80, null],
    [1, 81, 81, "✨ 再聊 19 EXP 就升级啦！"],
    [1, 99, 99, "✨ 再聊 1 EXP 就升级啦！"],
    // Reached or passed the need: a full bar and no negative nudge.
    [1, 100, 100, null],
    [2, 350, 100, null],
    [1, 0, 0, null],
  ])("level %d with %d exp", (level, exp, fill, hint) => {
    expect(expFillPercent({ level, exp })).toBeCloseTo(fill, 10);
    expect(levelUpHint({ level, exp })).toBe(hint);
  });
});
