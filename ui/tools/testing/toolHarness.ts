import { vi } from "vitest";
import { setBridgeForTests } from "../../app/bridge";
import { settingsWith } from "../../ai/testing/settings";
import { makePomodoro } from "../../state/factories";
import type { AppSettings, MemoryItem, PomodoroState, TodoItem } from "../../state/types";
import type { DesktopAction } from "../permission";
import type { ToolContext } from "../toolRouter";

/** A command that rejects with this text. */
export class CommandFails {
  constructor(readonly text: string) {}
}

export interface ToolSetup {
  settings?: Partial<AppSettings>;
  todos?: TodoItem[];
  memories?: MemoryItem[];
  pomodoro?: Partial<PomodoroState>;
  /** Replies of the commands by name; a missing one answers null. */
  replies?: Record<string, unknown>;
  /** The user's answer to a question; undefined leaves the callback out. */
  confirm?: boolean;
}

export interface ToolHarness {
  context: ToolContext;
  /** Commands in the order they were called, with their arguments. */
  commands: Array<[string, Record<string, unknown>]>;
  /** Store actions in the order they were called, with their arguments. */
  actions: unknown[][];
  questions: Array<[string, DesktopAction]>;
}

/**
 * A context over fake store actions and a fake shell. Commands that are not given a reply
 * answer null; the move command checks its arguments as the program's dispatcher does.
 */
export function toolHarness(setup: ToolSetup = {}): ToolHarness {
  const commands: ToolHarness["commands"] = [];
  const actions: unknown[][] = [];
  const questions: ToolHarness["questions"] = [];
  setBridgeForTests({
    invoke: async (name, args) => {
      commands.push([name, args]);
      const reply = setup.replies?.[name];
      if (reply instanceof CommandFails) throw reply.text;
      if (name === "desktop_move_mouse") {
        for (const key of ["x", "y"]) {
          const v = args[key];
          if (typeof v !== "number" || !Number.isInteger(v) || v < -(2 ** 31) || v >= 2 ** 31) {
            throw `invalid args \`${key}\` for command \`desktop_move_mouse\`: out of range`;
          }
        }
      }
      return reply ?? null;
    },
    listen: async () => () => {},
  });
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      actions.push([name, ...args]);
    };
  const context: ToolContext = {
    todos: setup.todos ?? [],
    memories: setup.memories ?? [],
    pomodoro: { ...makePomodoro(), ...setup.pomodoro },
    settings: settingsWith(setup.settings ?? {}),
    addTodo: record("addTodo"),
    addMemory: record("addMemory"),
    startPomodoro: record("startPomodoro"),
    pausePomodoro: record("pausePomodoro"),
    resetPomodoro: record("resetPomodoro"),
  };
  if (setup.confirm !== undefined) {
    const answer = setup.confirm;
    context.confirmDesktopAction = vi.fn(async (question: string, action: DesktopAction) => {
      questions.push([question, action]);
      return answer;
    });
  }
  return { context, commands, actions, questions };
}

export function todo(text: string, extra: Partial<TodoItem> = {}): TodoItem {
  return { id: `todo-${text}`, text, done: false, createdAt: 1, ...extra };
}
