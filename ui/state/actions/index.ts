import type { AppActions, AppState, AppStore, PomodoroState } from "../types";
import type { Change } from "./change";
import * as chat from "./chat";
import * as data from "./data";
import * as handoff from "./handoff";
import * as memory from "./memory";
import * as pet from "./pet";
import * as pomodoro from "./pomodoro";
import * as settings from "./settings";
import * as todos from "./todos";

type SetState = (update: (state: AppStore) => Partial<AppStore> | AppStore) => void;
/** The window's state with what other windows have stored since laid over it. */
export type CatchUp = (state: AppStore) => AppStore;

/**
 * Binds the state changes to the store. Each action makes exactly one `set`,
 * and the persisting `set` writes once per call, also when nothing changed.
 * The change is worked out on the stored value of that same moment, not on
 * what this window last heard of: a window that writes before the storage
 * event of another's write has reached it would otherwise lay its stale list
 * over the other's new entry.
 */
export function bindActions(set: SetState, catchUp: CatchUp = (s) => s): AppActions {
  const apply = (change: (s: AppStore) => Change): void =>
    set((s) => {
      const base = catchUp(s);
      const next = change(base);
      return base === s ? (next ?? s) : { ...base, ...next };
    });
  const act =
    <A extends unknown[]>(change: (s: AppState, ...args: A) => Change) =>
    (...args: A): void =>
      apply((s) => change(s, ...args));

  return {
    addMessage: act(chat.addMessage),
    newSession: act(chat.newSession),
    switchSession: act(chat.switchSession),
    removeSession: act(chat.removeSession),
    removeMessage: act(chat.removeMessage),
    clearMessages: act(chat.clearMessages),
    clearAllSessions: act(chat.clearAllSessions),
    setLoading: act(chat.setLoading),

    addTodo: act(todos.addTodo),
    toggleTodo: act(todos.toggleTodo),
    removeTodo: act(todos.removeTodo),
    markTodoNotified: act(todos.markTodoNotified),
    markTodosNotified: act(todos.markTodosNotified),
    snoozeTodo: act(todos.snoozeTodo),

    startPomodoro: act(pomodoro.startPomodoro),
    pausePomodoro: act(pomodoro.pausePomodoro),
    resetPomodoro: act(pomodoro.resetPomodoro),
    tickPomodoro: act(pomodoro.tickPomodoro),
    finishPomodoroPhase: (): PomodoroState => {
      // `set` runs the change at once, so the phase is known when the action returns.
      let next!: PomodoroState;
      apply((s) => {
        next = pomodoro.nextPhase(s.pomodoro);
        return { pomodoro: next };
      });
      return next;
    },

    gainExp: act(pet.gainExp),
    setMood: act(pet.setMood),
    interact: act(pet.interact),
    pushPetEvent: act(pet.pushPetEvent),
    resetPetStats: act(pet.resetPetStats),

    addMemory: act(memory.addMemory),
    upsertMemories: act(memory.upsertMemories),
    removeMemory: act(memory.removeMemory),
    clearMemories: act(memory.clearMemories),

    addAgentActionLog: act(handoff.addAgentActionLog),
    clearAgentActionLogs: act(handoff.clearAgentActionLogs),
    setPendingDialogDraft: act(handoff.setPendingDialogDraft),
    consumePendingDialogDraft: act(handoff.consumePendingDialogDraft),

    updateSettings: act(settings.updateSettings),
    switchAiProfile: act(settings.switchAiProfile),
    addAiProfile: act(settings.addAiProfile),
    duplicateAiProfile: act(settings.duplicateAiProfile),
    removeAiProfile: act(settings.removeAiProfile),

    importBackup: act(data.importBackup),
    factoryReset: act(data.factoryReset),
  };
}
