// The pomodoro panel's numbers and the steps that end a phase.
import { focusSeconds, longBreakSeconds, shortBreakSeconds } from "../state/defaults";
import type { AppStore, PomodoroState } from "../state/types";
import { notify } from "../todos/notify";

const breakColor = "#1D9E75";

export function phaseColor(p: Pick<PomodoroState, "phase">, themeColor: string): string {
  return p.phase === "break" ? breakColor : themeColor;
}

function isLongBreakRound(round: number): boolean {
  return round > 0 && round % 4 === 0;
}

export function progressPercent(p: PomodoroState): number {
  if (p.phase === "idle") return 0;
  const total = p.phase === "focus" ? focusSeconds : isLongBreakRound(p.round) ? longBreakSeconds : shortBreakSeconds;
  return ((total - p.seconds) / total) * 100;
}

/** A finished set of four shows full only once its long break is over. */
export function filledDots(p: Pick<PomodoroState, "phase" | "round">): number {
  const k = p.round % 4;
  if (k !== 0) return k;
  return p.round > 0 && p.phase === "idle" ? 4 : 0;
}

export function groupNumber(round: number): number {
  return Math.floor(round / 4) + 1;
}

function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

export function clockText(seconds: number): string {
  return `${twoDigits(Math.floor(seconds / 60))}:${twoDigits(seconds % 60)}`;
}

export const phaseLabels: Record<PomodoroState["phase"], string> = { idle: "准备开始", focus: "专注中 🍅", break: "休息中 ☕" };

type Actions = Pick<AppStore, "pomodoro" | "finishPomodoroPhase" | "gainExp" | "setMood" | "pushPetEvent">;

/**
 * Ends the phase that just ran out. The store changes come first, so a notification that fails
 * leaves the next phase in place; the notification does not depend on the notification setting.
 */
export async function finishPomodoro(store: Actions): Promise<void> {
  const wasFocus = store.pomodoro.phase === "focus";
  const next = store.finishPomodoroPhase();
  if (wasFocus) {
    store.gainExp(30);
    store.setMood(80);
    store.pushPetEvent(`完成第 ${next.round} 个番茄钟，专注力 +1！`);
    await notify("🍅 专注结束！", next.round % 4 === 0 ? "休息 15 分钟，你做到了！" : "休息 5 分钟，继续加油～");
  } else {
    store.pushPetEvent("休息结束啦，准备回到节奏里吧");
    await notify("⏰ 休息结束", "新的番茄钟开始！");
  }
}
