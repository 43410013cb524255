import { describe, expect, it } from "vitest";
import { initialState } from "./createStore";
import { merge, migrate, partialize } from "./persist";
import type { AppState } from "./types";

function windowState(): AppState {
  const s = initialState();
  return {
    ...s,
    isLoading: true,
    petEvent: { id: "e", message: "本窗口", timestamp: 1 },
    pendingDialogDraft: { id: "d", text: "草稿", source: "speech", createdAt: 1 },
    settings: { ...s.settings, apiKey: "sk-held", aiProfiles: [{ ...s.settings.aiProfiles[0], apiKey: "sk-held" }] },
  };
}

describe("partialize", () => {
  it("lays out the stored fields in order, with the draft in its place and no keys", () => {
    const stored = partialize(windowState());
    expect(Object.keys(stored)).toEqual([
      "messages", "sessions", "activeSessionId", "isLoading", "todos", "pomodoro",
      "petStats", "memories", "agentActionLogs", "pendingDialogDraft", "settings",
    ]);
    expect(stored.isLoading).toBe(false);
    expect(stored.settings.apiKey).toBe("");
    expect(stored.settings.aiProfiles[0].apiKey).toBe("");
    expect(Object.keys(stored.settings)).toEqual(Object.keys(windowState().settings));
  });
});

describe("merge", () => {
  it("takes only stored data fields of the right shape", () => {
    const current = { ...windowState(), updateSettings: () => "action" } as AppState & { updateSettings: () => string };
    const merged = merge(
      { updateSettings: "not an action", sessions: [], todos: "x", activeSessionId: 5, petEvent: { id: "p" }, isLoading: false, memories: [] },
      current,
    );
    expect(merged.updateSettings()).toBe("action");
    expect(merged.sessions).toBe(current.sessions);
    expect(merged.todos).toBe(current.todos);
    expect(merged.activeSessionId).toBe(current.activeSessionId);
    expect(merged.petEvent).toBe(current.petEvent);
    expect(merged.isLoading).toBe(true);
    expect(merged.memories).toEqual([]);
  });

  it("clears the draft when the stored state has none, or a draft that is no object", () => {
    expect(merge({}, windowState()).pendingDialogDraft).toBeUndefined();
    expect(merge({ pendingDialogDraft: null }, windowState()).pendingDialogDraft).toBeUndefined();
    const draft = { id: "d2", text: "新", source: "speech", createdAt: 2 };
    expect(merge({ pendingDialogDraft: draft }, windowState()).pendingDialogDraft).toEqual(draft);
  });

  it("gives each profile back the key held for its id", () => {
    const held = windowState();
    const stored = partialize(held).settings;
    const other = { ...stored.aiProfiles[0], id: "other", apiKey: "" };
    const merged = merge({ settings: { ...stored, aiProfiles: [stored.aiProfiles[0], other], activeAiProfileId: "other" } }, held);
    expect(merged.settings.aiProfiles.map((p) => p.apiKey)).toEqual(["sk-held", ""]);
    expect(merged.settings.apiKey).toBe("");
  });

  it("leaves the state alone for nothing or a non-object", () => {
    const s = windowState();
    for (const value of [undefined, null, 3, [1]]) expect(merge(value, s)).toBe(s);
  });
});

describe("migrate", () => {
  it.each([null, 5, "state", [1]])("refuses %j", (value) => {
    expect(() => migrate(value, 5)).toThrow();
  });

  it("keeps stored sessions and the active one they name, read through the normaliser", () => {
    const sessions = [
      null,
      { id: "s1", title: "一", messages: [{ id: "m", role: "user", content: "x", timestamp: 3 }, { role: "bot" }], createdAt: 1, updatedAt: 3 },
      { id: "s2", title: "二", messages: [], createdAt: 2, updatedAt: 2 },
    ];
    const state = migrate({ sessions, activeSessionId: "s2", messages: [{ role: "user", content: "忽略" }] }, 5);
    expect(state.sessions.map((s) => [s.id, s.messages.length])).toEqual([["s1", 1], ["s2", 0]]);
    expect(state.activeSessionId).toBe("s2");
    expect(state.messages).toEqual([]);
  });

  it("falls back to one session of the loose messages", () => {
    const state = migrate({ sessions: [null], activeSessionId: "gone", messages: [{ id: "m", role: "user", content: "你好", timestamp: 9 }] }, 4);
    expect(state.sessions).toHaveLength(1);
    expect(state.sessions[0]).toMatchObject({ title: "默认会话", updatedAt: 9 });
    expect(state.activeSessionId).toBe(state.sessions[0].id);
    expect(state.messages).toEqual([{ id: "m", role: "user", content: "你好", timestamp: 9 }]);
  });

  it("stops the timer, keeps valid stats and drops a malformed draft", () => {
    const state = migrate(
      { pomodoro: { running: true, seconds: 10, round: "2" }, petStats: { level: 4, mood: "happy" }, pendingDialogDraft: { text: 1 } },
      5,
    );
    expect(state.pomodoro).toEqual({ phase: "idle", seconds: 10, round: 0, running: false });
    expect(state.petStats).toMatchObject({ level: 4, mood: 80 });
    expect(state).not.toHaveProperty("pendingDialogDraft");
    expect(state.isLoading).toBe(false);
  });
});
