import { act } from "@testing-library/react";
import { vi } from "vitest";
import { setBridgeForTests, type PebbloShell, type ShellEvent } from "../bridge";

export type ShellAnswers = Record<string, (args: Record<string, unknown>) => unknown>;

/**
 * Installs a stand-in of the shell whose commands answer from `answers` (null otherwise), whose
 * question boxes answer through the `ask` spy, and whose events the test emits; `emit` runs
 * inside React's act.
 */
export function fakeShell(answers: ShellAnswers = {}) {
  const handlers = new Map<string, Set<(e: ShellEvent<any>) => void>>();
  const invoke = vi.fn<PebbloShell["invoke"]>(async (name, args) => {
    const answer = answers[name];
    return answer ? answer(args) : null;
  });
  // The shell's question boxes; unanswered by the test, a box is closed, which is a "no".
  const ask = vi.fn<NonNullable<PebbloShell["ask"]>>(async () => false);
  const shell: PebbloShell = {
    invoke,
    ask,
    listen: async (event, handler) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => handlers.get(event)?.delete(handler);
    },
  };
  setBridgeForTests(shell);
  const emit = (event: string, payload: unknown) =>
    act(async () => handlers.get(event)?.forEach((handler) => handler({ event, payload })));
  /** The names and arguments of the commands called so far. */
  const calls = () => invoke.mock.calls.map(([name, args]) => [name, args] as const);
  return { invoke, ask, emit, calls, listeners: (event: string) => handlers.get(event)?.size ?? 0 };
}
