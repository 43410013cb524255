import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openWindow, predictable, SharedStorage } from "./testing/window";
import type { AppStore, PersistedState } from "./types";

const T = 1_700_000_000_000;

interface Row {
  name: string;
  arrange?: (s: () => AppStore) => void;
  act: (s: AppStore) => unknown;
  check: (stored: PersistedState, state: AppStore, returned: unknown) => void;
}

const seenFresh = (stored: PersistedState) => expect(stored.sessions).toHaveLength(1);

const rows: Row[] = [
  // Sessions and messages
  {
    name: "addMessage from the user titles an empty session",
    act: (s) => s.addMessage({ role: "user", content: "今天  天气\n怎么样？帮我查一下北京的天气" }),
    check: (stored) => {
      expect(stored.sessions[0]).toMatchObject({ title: "今天 天气 怎么样？帮我查一下北", updatedAt: T });
      expect(stored.messages).toEqual([{ id: "id-2", role: "user", content: "今天  天气\n怎么样？帮我查一下北京的天气", timestamp: T }]);
      expect(stored.sessions[0].messages).toEqual(stored.messages);
    },
  },
  {
    name: "addMessage from the assistant first leaves the title, and later ones do not title",
    arrange: (s) => s().addMessage({ role: "assistant", content: "你好" }),
    act: (s) => s.addMessage({ role: "user", content: "在吗" }),
    check: (stored) => {
      expect(stored.sessions[0].title).toBe("新会话");
      expect(stored.messages.map((m) => m.role)).toEqual(["assistant", "user"]);
    },
  },
  {
    name: "addMessage keeps attachments only when there are some",
    act: (s) => s.addMessage({ role: "user", content: "x", attachments: [] }),
    check: (stored) => expect(stored.messages[0]).not.toHaveProperty("attachments"),
  },
  {
    name: "addMessage to a named session leaves the active session and its view alone",
    arrange: (s) => {
      s().addMessage({ role: "user", content: "一" });
      s().newSession();
    },
    act: (s) => s.addMessage({ role: "assistant", content: "答" }, "id-1"),
    check: (stored) => {
      expect(stored.activeSessionId).toBe("id-3");
      expect(stored.messages).toEqual([]);
      expect(stored.sessions.find((x) => x.id === "id-1")!.messages.map((m) => m.content)).toEqual(["一", "答"]);
    },
  },
  {
    name: "addMessage to the active session by name shows it and titles it",
    act: (s) => s.addMessage({ role: "user", content: "点名的会话" }, "id-1"),
    check: (stored) => {
      expect(stored.messages.map((m) => m.content)).toEqual(["点名的会话"]);
      expect(stored.sessions[0].title).toBe("点名的会话");
    },
  },
  {
    name: "addMessage to a session that was removed stores nothing",
    act: (s) => s.addMessage({ role: "assistant", content: "迟到的回复" }, "removed"),
    check: (stored) => {
      seenFresh(stored);
      expect(stored.sessions[0].messages).toEqual([]);
    },
  },
  {
    name: "newSession goes first and becomes active",
    arrange: (s) => s().addMessage({ role: "user", content: "旧" }),
    act: (s) => s.newSession(),
    check: (stored) => {
      expect(stored.sessions.map((x) => x.title)).toEqual(["新会话", "旧"]);
      expect(stored.activeSessionId).toBe(stored.sessions[0].id);
      expect(stored.messages).toEqual([]);
    },
  },
  {
    name: "switchSession to an unknown id changes nothing",
    act: (s) => s.switchSession("nope"),
    check: (stored) => expect(stored.activeSessionId).toBe("id-1"),
  },
  {
    name: "switchSession shows that session's messages",
    arrange: (s) => {
      s().addMessage({ role: "user", content: "一" });
      s().newSession();
    },
    act: (s) => s.switchSession("id-1"),
    check: (stored) => {
      expect(stored.activeSessionId).toBe("id-1");
      expect(stored.messages.map((m) => m.content)).toEqual(["一"]);
    },
  },
  {
    name: "removeSession of the only session leaves a new empty one",
    act: (s) => s.removeSession("id-1"),
    check: (stored) => {
      expect(stored.sessions).toEqual([{ id: "id-2", title: "新会话", messages: [], createdAt: T, updatedAt: T }]);
      expect(stored.activeSessionId).toBe("id-2");
    },
  },
  {
    name: "removeSession of another session keeps the active one",
    arrange: (s) => {
      s().newSession();
      s().addMessage({ role: "user", content: "留下" });
    },
    act: (s) => s.removeSession("id-1"),
    check: (stored) => {
      expect(stored.sessions.map((x) => x.id)).toEqual(["id-2"]);
      expect(stored.messages.map((m) => m.content)).toEqual(["留下"]);
    },
  },
  {
    name: "removeSession of the active session activates the first remaining",
    arrange: (s) => s().newSession(),
    act: (s) => s.removeSession("id-2"),
    check: (stored) => expect(stored.activeSessionId).toBe("id-1"),
  },
  {
    name: "removeMessage removes it from the active session",
    arrange: (s) => {
      s().addMessage({ role: "user", content: "a" });
      s().addMessage({ role: "assistant", content: "b" });
      vi.setSystemTime(T + 5);
    },
    act: (s) => s.removeMessage("id-2"),
    check: (stored) => {
      expect(stored.messages.map((m) => m.content)).toEqual(["b"]);
      expect(stored.sessions[0].updatedAt).toBe(T + 5);
    },
  },
  {
    name: "clearMessages empties and retitles the active session",
    arrange: (s) => s().addMessage({ role: "user", content: "标题" }),
    act: (s) => s.clearMessages(),
    check: (stored) => {
      expect(stored.sessions[0]).toMatchObject({ title: "新会话", messages: [] });
      expect(stored.messages).toEqual([]);
    },
  },
  {
    name: "clearAllSessions leaves one new session and says so",
    arrange: (s) => {
      s().newSession();
      s().setLoading(true);
    },
    act: (s) => s.clearAllSessions(),
    check: (stored, state) => {
      expect(stored.sessions.map((x) => x.id)).toEqual(["id-3"]);
      expect(state.isLoading).toBe(false);
      expect(state.petEvent?.message).toBe("对话记录已清空");
    },
  },
  {
    name: "setLoading stays in this window",
    act: (s) => s.setLoading(true),
    check: (stored, state) => {
      expect(stored.isLoading).toBe(false);
      expect(state.isLoading).toBe(true);
    },
  },

  // To-dos
  {
    name: "addTodo appends with the due time when given",
    arrange: (s) => s().addTodo("先"),
    act: (s) => s.addTodo("后", T + 60000),
    check: (stored) =>
      expect(stored.todos).toEqual([
        { id: "id-2", text: "先", done: false, createdAt: T },
        { id: "id-3", text: "后", done: false, dueAt: T + 60000, createdAt: T },
      ]),
  },
  {
    name: "toggleTodo to done cheers the pet without experience",
    arrange: (s) => s().addTodo("写周报"),
    act: (s) => s.toggleTodo("id-2"),
    check: (stored, state) => {
      expect(stored.todos[0].done).toBe(true);
      expect(stored.petStats).toMatchObject({ exp: 0, mood: 84, affection: 51 });
      expect(state.petEvent?.message).toBe("任务完成！经验和心情都涨了一点～");
    },
  },
  {
    name: "toggleTodo back to not done changes no stat",
    arrange: (s) => {
      s().addTodo("写周报");
      s().toggleTodo("id-2");
      s().pushPetEvent("之前");
    },
    act: (s) => s.toggleTodo("id-2"),
    check: (stored, state) => {
      expect(stored.todos[0].done).toBe(false);
      expect(stored.petStats).toMatchObject({ mood: 84, affection: 51 });
      expect(state.petEvent?.message).toBe("之前");
    },
  },
  {
    name: "mood and affection stop at 100",
    arrange: (s) => {
      s().setMood(99);
      s().addTodo("x");
    },
    act: (s) => s.toggleTodo("id-2"),
    check: (stored) => expect(stored.petStats.mood).toBe(100),
  },
  {
    name: "removeTodo",
    arrange: (s) => s().addTodo("x"),
    act: (s) => s.removeTodo("id-2"),
    check: (stored) => expect(stored.todos).toEqual([]),
  },
  {
    name: "markTodoNotified a second time keeps the first time",
    arrange: (s) => {
      s().addTodo("x", T);
      s().markTodoNotified("id-2");
      vi.setSystemTime(T + 1000);
    },
    act: (s) => s.markTodoNotified("id-2"),
    check: (stored) => expect(stored.todos[0].notifiedAt).toBe(T),
  },
  {
    name: "markTodosNotified marks the listed ones at one time and keeps an earlier time",
    arrange: (s) => {
      s().addTodo("a", T);
      s().addTodo("b", T);
      s().addTodo("c", T);
      s().markTodoNotified("id-3");
      vi.setSystemTime(T + 1000);
    },
    act: (s) => s.markTodosNotified(["id-2", "id-3", "unknown"]),
    check: (stored) => expect(stored.todos.map((t) => t.notifiedAt)).toEqual([T + 1000, T, undefined]),
  },
  {
    name: "snoozeTodo without minutes is ten minutes and clears the reminder",
    arrange: (s) => {
      s().addTodo("x", T - 5);
      s().markTodoNotified("id-2");
    },
    act: (s) => s.snoozeTodo("id-2"),
    check: (stored, state) => {
      expect(stored.todos[0]).toEqual({ id: "id-2", text: "x", done: false, dueAt: T + 600000, createdAt: T });
      expect(state.petEvent?.message).toBe("已推迟 10 分钟提醒");
    },
  },
  {
    name: "snoozeTodo of an unknown id still speaks",
    act: (s) => s.snoozeTodo("nope", 2.5),
    check: (stored, state) => {
      expect(stored.todos).toEqual([]);
      expect(state.petEvent?.message).toBe("已推迟 2.5 分钟提醒");
    },
  },
  {
    name: "snoozeTodo puts a first due time in its place",
    arrange: (s) => s().addTodo("x"),
    act: (s) => s.snoozeTodo("id-2", 1),
    check: (stored) => expect(Object.keys(stored.todos[0])).toEqual(["id", "text", "done", "dueAt", "createdAt"]),
  },

  // Focus timer
  {
    name: "startPomodoro keeps the round",
    arrange: (s) => {
      s().startPomodoro();
      s().finishPomodoroPhase();
    },
    act: (s) => s.startPomodoro(),
    check: (stored) => expect(stored.pomodoro).toEqual({ phase: "focus", seconds: 1500, round: 1, running: true }),
  },
  {
    name: "pausePomodoro flips running",
    arrange: (s) => s().startPomodoro(),
    act: (s) => s.pausePomodoro(),
    check: (stored) => expect(stored.pomodoro.running).toBe(false),
  },
  {
    name: "resetPomodoro keeps the round",
    arrange: (s) => {
      s().startPomodoro();
      s().finishPomodoroPhase();
    },
    act: (s) => s.resetPomodoro(),
    check: (stored) => expect(stored.pomodoro).toEqual({ phase: "idle", seconds: 1500, round: 1, running: false }),
  },
  {
    name: "tickPomodoro stops at zero",
    arrange: (s) => {
      s().startPomodoro();
      for (let i = 0; i < 1500; i++) s().tickPomodoro();
    },
    act: (s) => s.tickPomodoro(),
    check: (stored) => expect(stored.pomodoro.seconds).toBe(0),
  },
  {
    name: "finishPomodoroPhase after the first focus is a short break",
    arrange: (s) => s().startPomodoro(),
    act: (s) => s.finishPomodoroPhase(),
    check: (stored, _state, returned) => {
      expect(stored.pomodoro).toEqual({ phase: "break", seconds: 300, round: 1, running: true });
      expect(returned).toEqual(stored.pomodoro);
    },
  },
  {
    name: "finishPomodoroPhase after the fourth focus is a long break",
    arrange: (s) => {
      for (let i = 0; i < 3; i++) {
        s().startPomodoro();
        s().finishPomodoroPhase();
      }
      s().startPomodoro();
    },
    act: (s) => s.finishPomodoroPhase(),
    check: (stored) => expect(stored.pomodoro).toEqual({ phase: "break", seconds: 900, round: 4, running: true }),
  },
  {
    name: "finishPomodoroPhase after a break is idle",
    arrange: (s) => {
      s().startPomodoro();
      s().finishPomodoroPhase();
    },
    act: (s) => s.finishPomodoroPhase(),
    check: (stored) => expect(stored.pomodoro).toEqual({ phase: "idle", seconds: 1500, round: 1, running: false }),
  },

  // Pet growth
  {
    name: "gainExp rises one level at most and keeps the surplus",
    arrange: (s) => s().gainExp(90),
    act: (s) => s.gainExp(250),
    check: (stored, state) => {
      expect(stored.petStats).toMatchObject({ level: 2, exp: 240, mood: 88, affection: 53 });
      expect(state.petEvent?.message).toBe("升级啦！现在是 Lv.2");
    },
  },
  {
    name: "gainExp below the level's need",
    act: (s) => s.gainExp(99),
    check: (stored, state) => {
      expect(stored.petStats).toMatchObject({ level: 1, exp: 99 });
      expect(state.petEvent).toBeUndefined();
    },
  },
  {
    name: "setMood clamps",
    act: (s) => s.setMood(-3),
    check: (stored) => expect(stored.petStats.mood).toBe(0),
  },
  {
    name: "interact",
    arrange: () => vi.setSystemTime(T + 42),
    act: (s) => s.interact(),
    check: (stored) => expect(stored.petStats).toMatchObject({ affection: 51, lastInteract: T + 42 }),
  },
  {
    name: "pushPetEvent is never stored",
    act: (s) => s.pushPetEvent("摸摸头"),
    check: (stored, state) => {
      expect(state.petEvent).toEqual({ id: "id-2", message: "摸摸头", timestamp: T });
      expect(stored).not.toHaveProperty("petEvent");
    },
  },
  {
    name: "resetPetStats resets the timer's rounds too",
    arrange: (s) => {
      s().gainExp(150);
      s().startPomodoro();
      s().finishPomodoroPhase();
    },
    act: (s) => s.resetPetStats(),
    check: (stored, state) => {
      expect(stored.petStats).toEqual({ level: 1, exp: 0, mood: 80, affection: 50, lastInteract: T });
      expect(stored.pomodoro.round).toBe(0);
      expect(state.petEvent?.message).toBe("养成数据已重置");
    },
  },

  // Memory
  {
    name: "addMemory merges a repeat that differs only in spacing",
    arrange: (s) => {
      s().addMemory("喜欢  喝茶", "fact", 0.9);
      vi.setSystemTime(T + 10);
    },
    act: (s) => s.addMemory(" 喜欢 喝茶 ", "preference", 0.5),
    check: (stored) =>
      expect(stored.memories).toEqual([
        { id: "id-2", kind: "preference", content: "喜欢 喝茶", confidence: 0.9, createdAt: T, updatedAt: T + 10 },
      ]),
  },
  {
    name: "addMemory of blank text adds nothing",
    act: (s) => s.addMemory(" \n "),
    check: (stored) => expect(stored.memories).toEqual([]),
  },
  {
    name: "upsertMemories clamps and shares one time",
    act: (s) => s.upsertMemories([{ kind: "goal", content: "考研", confidence: 1.5 }, { kind: "habit", content: "早起", confidence: -1 }]),
    check: (stored) =>
      expect(stored.memories.map((m) => [m.content, m.confidence, m.updatedAt])).toEqual([["早起", 0, T], ["考研", 1, T]]),
  },
  {
    name: "removeMemory",
    arrange: (s) => s().addMemory("a"),
    act: (s) => s.removeMemory("id-2"),
    check: (stored) => expect(stored.memories).toEqual([]),
  },
  {
    name: "clearMemories",
    arrange: (s) => s().addMemory("a"),
    act: (s) => s.clearMemories(),
    check: (stored) => expect(stored.memories).toEqual([]),
  },

  // Action log and hand-off
  {
    name: "the 81st action log drops the oldest",
    arrange: (s) => {
      for (let i = 0; i < 80; i++) s().addAgentActionLog({ toolName: `t${i}`, status: "ok", summary: "", source: "dialog" });
    },
    act: (s) => s.addAgentActionLog({ toolName: "newest", status: "已处理", summary: "好", source: "speech" }),
    check: (stored) => {
      expect(stored.agentActionLogs).toHaveLength(80);
      expect(stored.agentActionLogs[0]).toMatchObject({ toolName: "newest", status: "已处理", summary: "好", source: "speech", timestamp: T });
      expect(stored.agentActionLogs[79].toolName).toBe("t1");
    },
  },
  {
    name: "clearAgentActionLogs",
    arrange: (s) => s().addAgentActionLog({ toolName: "a", status: "b", summary: "", source: "dialog" }),
    act: (s) => s.clearAgentActionLogs(),
    check: (stored) => expect(stored.agentActionLogs).toEqual([]),
  },
  {
    name: "setPendingDialogDraft defaults to the speech window",
    act: (s) => s.setPendingDialogDraft("帮我写"),
    check: (stored) => expect(stored.pendingDialogDraft).toEqual({ id: "id-2", text: "帮我写", source: "speech", createdAt: T }),
  },
  {
    name: "consumePendingDialogDraft with another draft's id leaves it",
    arrange: (s) => s().setPendingDialogDraft("帮我写", "dialog"),
    act: (s) => s.consumePendingDialogDraft("other"),
    check: (stored) => expect(stored.pendingDialogDraft?.source).toBe("dialog"),
  },
  {
    name: "consumePendingDialogDraft without an id clears it",
    arrange: (s) => s().setPendingDialogDraft("帮我写"),
    act: (s) => s.consumePendingDialogDraft(),
    check: (stored) => expect(stored).not.toHaveProperty("pendingDialogDraft"),
  },

  // Settings and AI profiles
  {
    name: "updateSettings trims the model into the flat field and the active profile",
    act: (s) => s.updateSettings({ model: "  gpt-4o  ", baseUrl: " https://x.example/v1// " }),
    check: (stored) => {
      expect(stored.settings).toMatchObject({ model: "gpt-4o", baseUrl: "https://x.example/v1" });
      expect(stored.settings.aiProfiles[0]).toMatchObject({ model: "gpt-4o", baseUrl: "https://x.example/v1" });
    },
  },
  {
    name: "updateSettings without AI keys leaves the profiles alone",
    arrange: (s) => s().addAiProfile(),
    act: (s) => {
      const before = s.settings.aiProfiles;
      s.updateSettings({ themeColor: "#000000" });
      return before;
    },
    check: (stored, state, before) => {
      expect(stored.settings.themeColor).toBe("#000000");
      expect(state.settings.aiProfiles).toBe(before);
    },
  },
  {
    name: "updateSettings with a list and flat keys: the flat values win in the active entry",
    act: (s) =>
      s.updateSettings({
        aiProvider: "deepseek",
        aiProfiles: [{ ...s.settings.aiProfiles[0], aiProvider: "gemini", name: "改名" }],
      }),
    check: (stored) => expect(stored.settings.aiProfiles[0]).toMatchObject({ name: "改名", aiProvider: "deepseek" }),
  },
  {
    name: "updateSettings counts a key that is present without a value",
    arrange: (s) => s().updateSettings({ favoriteModels: ["a"] }),
    act: (s) => s.updateSettings({ aiApiMode: undefined, favoriteModels: ["a", "b"] }),
    check: (stored, state) => {
      expect(stored.settings.aiProfiles[0].favoriteModels).toEqual(["a", "b"]);
      expect(state.settings.aiProfiles[0].favoriteModels).not.toBe(state.settings.favoriteModels);
    },
  },
  {
    name: "switchAiProfile to an unknown id changes nothing",
    act: (s) => s.switchAiProfile("nope"),
    check: (stored) => expect(stored.settings.activeAiProfileId).toBe("default-ai-profile"),
  },
  {
    name: "switchAiProfile mirrors the profile into the flat fields",
    arrange: (s) => {
      s().addAiProfile();
      s().updateSettings({ aiProvider: "ollama", model: "qwen" });
    },
    act: (s) => s.switchAiProfile("default-ai-profile"),
    check: (stored) => expect(stored.settings).toMatchObject({ activeAiProfileId: "default-ai-profile", aiProvider: "anthropic", model: "claude-haiku-4-5-20251001" }),
  },
  {
    name: "addAiProfile copies the active profile with its key and activates it",
    arrange: (s) => s().updateSettings({ apiKey: "sk-a", aiProvider: "openai" }),
    act: (s) => s.addAiProfile(),
    check: (stored, state) => {
      expect(stored.settings.aiProfiles.map((p) => [p.id, p.name])).toEqual([["default-ai-profile", "默认 Claude"], ["id-2", "AI 配置 2"]]);
      expect(stored.settings.activeAiProfileId).toBe("id-2");
      expect(state.settings.aiProfiles[1]).toMatchObject({ apiKey: "sk-a", aiProvider: "openai" });
      expect(state.settings.apiKey).toBe("sk-a");
    },
  },
  {
    name: "duplicateAiProfile appends a copy named 副本",
    act: (s) => s.duplicateAiProfile("default-ai-profile"),
    check: (stored) => {
      expect(stored.settings.aiProfiles[1]).toMatchObject({ id: "id-2", name: "默认 Claude 副本" });
      expect(stored.settings.activeAiProfileId).toBe("id-2");
    },
  },
  {
    name: "duplicateAiProfile of an unknown id changes nothing",
    act: (s) => s.duplicateAiProfile("nope"),
    check: (stored) => expect(stored.settings.aiProfiles).toHaveLength(1),
  },
  {
    name: "removeAiProfile of the only profile changes nothing",
    act: (s) => s.removeAiProfile("default-ai-profile"),
    check: (stored) => expect(stored.settings.aiProfiles).toHaveLength(1),
  },
  {
    name: "removeAiProfile of the active profile activates the first remaining",
    arrange: (s) => {
      s().addAiProfile();
      s().updateSettings({ model: "second" });
    },
    act: (s) => s.removeAiProfile("id-2"),
    check: (stored) => {
      expect(stored.settings.aiProfiles.map((p) => p.id)).toEqual(["default-ai-profile"]);
      expect(stored.settings.model).toBe("claude-haiku-4-5-20251001");
    },
  },

  // Data
  {
    name: "importBackup of a number changes nothing",
    arrange: (s) => s().addTodo("留着"),
    act: (s) => s.importBackup(7),
    check: (stored, state) => {
      expect(stored.todos).toHaveLength(1);
      expect(state.petEvent).toBeUndefined();
    },
  },
  ...[{}, []].map<Row>((doc) => ({
    name: `importBackup of ${JSON.stringify(doc)} resets what a backup holds and keeps the pet`,
    arrange: (s) => {
      s().addTodo("旧");
      s().addMemory("旧");
      s().gainExp(30);
      s().updateSettings({ onboardingDone: true, apiKey: "sk-old" });
      s().addAgentActionLog({ toolName: "a", status: "b", summary: "", source: "dialog" });
    },
    act: (s) => s.importBackup(doc),
    check: (stored, state) => {
      expect(stored.sessions.map((x) => [x.title, x.messages.length])).toEqual([["导入会话", 0]]);
      expect(stored.todos).toEqual([]);
      expect(stored.memories).toEqual([]);
      expect(stored.petStats.exp).toBe(30);
      expect(stored.agentActionLogs).toHaveLength(1);
      expect(state.settings.onboardingDone).toBe(false);
      expect(state.settings.apiKey).toBe("");
      expect(state.petEvent?.message).toBe("数据已导入恢复");
    },
  })),
  {
    name: "importBackup puts loose messages in one imported session",
    act: (s) =>
      s.importBackup({
        messages: [null, { role: "user", content: "旧消息", timestamp: 5 }],
        todos: [{ text: "导入的" }],
        pomodoro: { phase: "focus", seconds: 100, running: true },
        settings: { apiKey: "sk-backup", onboardingDone: true },
      }),
    check: (stored, state) => {
      expect(stored.sessions).toHaveLength(1);
      expect(stored.sessions[0]).toMatchObject({ title: "导入会话", updatedAt: 5 });
      expect(stored.messages.map((m) => m.content)).toEqual(["旧消息"]);
      expect(stored.activeSessionId).toBe(stored.sessions[0].id);
      expect(stored.pomodoro).toEqual({ phase: "focus", seconds: 100, round: 0, running: false });
      expect(state.settings.apiKey).toBe("sk-backup");
      expect(stored.settings.apiKey).toBe("");
    },
  },
  {
    name: "factoryReset",
    arrange: (s) => {
      s().updateSettings({ onboardingDone: true });
      s().addTodo("x");
      s().setPendingDialogDraft("x");
    },
    act: (s) => s.factoryReset(),
    check: (stored, state) => {
      seenFresh(stored);
      expect(stored.todos).toEqual([]);
      expect(stored).not.toHaveProperty("pendingDialogDraft");
      expect(stored.settings.onboardingDone).toBe(false);
      expect(state.petEvent?.message).toBe("已恢复初始状态");
    },
  },
];

beforeEach(() => predictable(T));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("every action writes once", () => {
  it.each(rows.map((r) => [r.name, r] as const))("%s", (_name, row) => {
    const disk = new SharedStorage();
    const { store } = openWindow(disk);
    row.arrange?.(store.getState);
    const before = disk.writes.length;
    const returned = row.act(store.getState());
    expect(disk.writes.length - before).toBe(1);
    const stored = JSON.parse(disk.writes.at(-1)!.value);
    expect(stored.version).toBe(6);
    row.check(stored.state, store.getState(), returned);
    // The invariants every action keeps.
    const state = store.getState();
    const active = state.sessions.find((x) => x.id === state.activeSessionId);
    expect(active?.messages).toEqual(state.messages);
    expect(state.settings.aiProfiles.find((p) => p.id === state.settings.activeAiProfileId)).toBeDefined();
  });
});
