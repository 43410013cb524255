import { copyDefaultSettings, makeChatState, makePetEvent, makePetStats, makePomodoro } from "../factories";
import { normaliseMemories, normaliseMessages, normaliseSessions, normaliseTodos } from "../normaliseRecords";
import { normaliseSettings } from "../normaliseSettings";
import { normalisePetStats, normalisePomodoro } from "../normaliseTimer";
import { isDict } from "../values";
import type { AppState } from "../types";
import type { Change } from "./change";

export function importBackup(s: AppState, document: unknown): Change {
  if (typeof document !== "object" || document === null) return null;
  // A list counts as an object without keys.
  const doc = isDict(document) ? document : {};
  const sessions = normaliseSessions(doc.sessions, normaliseMessages(doc.messages));
  return {
    sessions,
    activeSessionId: sessions[0].id,
    messages: sessions[0].messages,
    todos: normaliseTodos(doc.todos),
    memories: normaliseMemories(doc.memories),
    settings: normaliseSettings(doc.settings),
    petStats: normalisePetStats(doc.petStats, s.petStats),
    pomodoro: { ...normalisePomodoro(doc.pomodoro), running: false },
    petEvent: makePetEvent("数据已导入恢复"),
  };
}

export function factoryReset(): Change {
  return {
    ...makeChatState(),
    isLoading: false,
    todos: [],
    memories: [],
    agentActionLogs: [],
    pendingDialogDraft: undefined,
    pomodoro: makePomodoro(),
    petStats: makePetStats(),
    settings: copyDefaultSettings(),
    petEvent: makePetEvent("已恢复初始状态"),
  };
}
