import { makePetEvent, makePetStats, makePomodoro } from "../factories";
import { clamp } from "../values";
import type { AppState } from "../types";
import type { Change } from "./change";

/** At most one level per call: the surplus stays as experience in the new level. */
export function gainExp(s: AppState, points: number): Change {
  const stats = s.petStats;
  const sum = stats.exp + points;
  const needed = stats.level * 100;
  if (sum < needed) return { petStats: { ...stats, exp: sum } };
  const level = stats.level + 1;
  return {
    petStats: {
      ...stats,
      level,
      exp: sum - needed,
      mood: Math.min(100, stats.mood + 8),
      affection: Math.min(100, stats.affection + 3),
    },
    petEvent: makePetEvent(`升级啦！现在是 Lv.${level}`),
  };
}

export function setMood(s: AppState, mood: number): Change {
  return { petStats: { ...s.petStats, mood: clamp(mood, 0, 100) } };
}

export function interact(s: AppState): Change {
  return {
    petStats: { ...s.petStats, affection: Math.min(100, s.petStats.affection + 1), lastInteract: Date.now() },
  };
}

export function pushPetEvent(_s: AppState, message: string): Change {
  return { petEvent: makePetEvent(message) };
}

export function resetPetStats(): Change {
  return { petStats: makePetStats(), pomodoro: makePomodoro(), petEvent: makePetEvent("养成数据已重置") };
}
