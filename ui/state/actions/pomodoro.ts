import { defaultPomodoro, focusSeconds, longBreakSeconds, shortBreakSeconds } from "../defaults";
import type { AppState, PomodoroState } from "../types";
import type { Change } from "./change";

export function startPomodoro(s: AppState): Change {
  return { pomodoro: { phase: "focus", seconds: focusSeconds, round: s.pomodoro.round, running: true } };
}

export function pausePomodoro(s: AppState): Change {
  return { pomodoro: { ...s.pomodoro, running: !s.pomodoro.running } };
}

export function resetPomodoro(s: AppState): Change {
  return { pomodoro: { ...defaultPomodoro, round: s.pomodoro.round } };
}

export function tickPomodoro(s: AppState): Change {
  return { pomodoro: { ...s.pomodoro, seconds: Math.max(0, s.pomodoro.seconds - 1) } };
}

/** Every fourth finished focus period earns the long break. */
export function nextPhase(p: PomodoroState): PomodoroState {
  if (p.phase !== "focus") return { phase: "idle", seconds: focusSeconds, round: p.round, running: false };
  const round = p.round + 1;
  return { phase: "break", seconds: round % 4 === 0 ? longBreakSeconds : shortBreakSeconds, round, running: true };
}
