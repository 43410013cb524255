import type { AppStore } from "../state/types";
import type { ToolContext } from "./toolRouter";

/** The tools' view of a window's store as it is now, with that window's way of asking the user. */
export function toolContextOf(s: AppStore, confirmDesktopAction: ToolContext["confirmDesktopAction"]): ToolContext {
  return {
    todos: s.todos,
    memories: s.memories,
    pomodoro: s.pomodoro,
    settings: s.settings,
    addTodo: s.addTodo,
    addMemory: s.addMemory,
    startPomodoro: s.startPomodoro,
    pausePomodoro: s.pausePomodoro,
    resetPomodoro: s.resetPomodoro,
    confirmDesktopAction,
  };
}
