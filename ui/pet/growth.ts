// How the pet's growth values read on screen. The values themselves change only through the
// store's growth actions (gainExp, setMood, interact, toggleTodo, resetPetStats).
import type { PetStats } from "../state/types";

/** Experience a pet at `level` needs to reach the next level. */
export function expNeeded(level: number): number {
  return level * 100;
}

/** How full the experience bar is, in percent of the level's need; never above 100. */
export function expFillPercent(stats: Pick<PetStats, "level" | "exp">): number {
  return Math.min((stats.exp / expNeeded(stats.level)) * 100, 100);
}

export function moodEmoji(mood: number): string {
  if (mood > 85) return "🥰";
  if (mood > 60) return "😄";
  if (mood > 30) return "😊";
  return "😴";
}

export function moodDescription(mood: number): string {
  if (mood > 85) return "超开心 🥰";
  if (mood > 60) return "开心 😄";
  if (mood > 30) return "还好 😊";
  return "困了 😴";
}

export function affectionDescription(affection: number): string {
  if (affection > 80) return "如胶似漆 💕";
  if (affection > 60) return "很亲密 💖";
  if (affection > 30) return "普通朋友 😊";
  return "刚认识 👋";
}

const minuteMs = 60_000;

/** The time since the last interaction; a time in the future (a clock set back) reads "刚刚". */
export function timeSinceText(lastInteract: number, now: number): string {
  const minutes = Math.floor((now - lastInteract) / minuteMs);
  if (minutes < 1) return "刚刚";
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} 小时前`;
  return `${Math.floor(hours / 24)} 天前`;
}

/**
 * The nudge under a nearly full bar. Experience at or above the need (after an import, or
 * gains beyond one level, which only roll over at the next gain) would read as a negative
 * number, so there is no nudge then.
 */
export function levelUpHint(stats: Pick<PetStats, "level" | "exp">): string | null {
  const left = expNeeded(stats.level) - stats.exp;
  if (expFillPercent(stats) <= 80 || left <= 0) return null;
  return `✨ 再聊 ${left} EXP 就升级啦！`;
}
