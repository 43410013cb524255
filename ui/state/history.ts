import { defaultContextBudget, maxContextBudget, minContextBudget } from "./defaults";
import { messageCost, type CostedMessage } from "./tokens";
import { clamp, isNumber } from "./values";
import type { AppSettings } from "./types";

export function clampBudget(value: unknown, fallback: number = defaultContextBudget): number {
  const chosen = isNumber(value) ? value : fallback;
  // Math.round rounds halves upward, which is the rule for budgets.
  return clamp(Math.round(chosen), minContextBudget, maxContextBudget);
}

/** Older settings counted history in chat turns; a turn is worth about 400 tokens. */
export function legacyBudget(memoryTurns: unknown): number {
  return isNumber(memoryTurns) ? clampBudget(memoryTurns * 400) : defaultContextBudget;
}

export function budgetOf(settings: Pick<AppSettings, "contextTokenBudget">): number {
  return clampBudget(settings.contextTokenBudget, defaultContextBudget);
}

/**
 * The newest messages that fit the budget, oldest first. The newest is always
 * kept; the walk ends at the first message that does not fit, so the history
 * never has holes in it.
 */
export function trimHistory<T extends CostedMessage>(
  messages: readonly T[],
  settings: Pick<AppSettings, "contextTokenBudget">,
): T[] {
  const budget = budgetOf(settings);
  let first = messages.length;
  let total = 0;
  for (let i = messages.length - 1; i >= 0; i--) {
    const cost = messageCost(messages[i]);
    if (i < messages.length - 1 && total + cost > budget) break;
    total += cost;
    first = i;
  }
  return messages.slice(first);
}
