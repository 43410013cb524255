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
type GetState = () => AppStore;

/**
 * Binds the state changes to the store. Each action makes exactly one `set`,
 * and the persisting `set` writes once per call, also when nothing changed.
 */
export function bindActions(set: SetState, get: GetState): AppActions {
  const act =
    <A extends unknown[]>(change: (s: AppState, ...args: A) => Change) =>
    (...args: A): void =>
      set((s) => change(s, ...args) ?? s);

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
    snoozeTodo: act(todos.snoozeTodo),

    startPomodoro: act(pomodoro.startPomodoro),
    pausePomodoro: act(pomodoro.pausePomodoro),
    resetPomodoro: act(pomodoro.resetPomodoro),
    tickPomodoro: act(pomodoro.tickPomodoro),
    finishPomodoroPhase: (): PomodoroState => {
      const next = pomodoro.nextPhase(get().pomodoro);
      set(() => ({ pomodoro: next }));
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
