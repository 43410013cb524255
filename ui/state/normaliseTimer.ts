// The pet's stats, the focus timer and the hand-off draft from any value: stored, migrated
// or imported. Known keys keep their types; keys this program does not know travel along.

import { defaultPetStats, defaultPomodoro, pomodoroPhases } from "./defaults";
import { overlayNumbers } from "./overlay";
import { flagOr, isDict, isText, oneOf, textOr, timeOr } from "./values";
import type { DialogDraft, PetStats, PomodoroState } from "./types";

/**
 * A phase the timer does not know leaves it idle: the panel looks its caption up by phase,
 * and a stored "__proto__" would hand it an object to draw.
 */
export function normalisePomodoro(value: unknown, base: Readonly<PomodoroState> = defaultPomodoro): PomodoroState {
  const p = overlayNumbers(base, value);
  if (!oneOf(p.phase, pomodoroPhases)) return { ...p, phase: defaultPomodoro.phase, running: false };
  return { ...p, running: flagOr(p.running, false) };
}

export function normalisePetStats(value: unknown, base: Readonly<PetStats> = defaultPetStats): PetStats {
  const stats = overlayNumbers(base, value);
  return { ...stats, lastInteract: timeOr(stats.lastInteract, base.lastInteract) };
}

export function normaliseDraft(value: unknown): DialogDraft | undefined {
  if (!isDict(value) || !isText(value.id) || !isText(value.text)) return undefined;
  return { id: value.id, text: value.text, source: textOr(value.source, "speech"), createdAt: timeOr(value.createdAt, Date.now()) };
}
