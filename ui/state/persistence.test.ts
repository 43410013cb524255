import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStore, type AppStoreHook } from "./createStore";
import { rereadStore } from "./keySync";
import { cutNote } from "./fitQuota";
import { unreadableCopyKey, unreadableKey } from "./storage";
import { createStorageProblems, type StorageProblemKind } from "./storageProblem";
import { settle } from "./testing/fakeStorage";
import { channelEnds, openWindow, predictable, SharedStorage } from "./testing/window";

const key = "pebblo-store";
const v5 = readFileSync(new URL("./testing/fixtures/store-v5.json", import.meta.url), "utf8").trim();

const defaultSettingsText =
  '{"aiProvider":"anthropic","apiKey":"","baseUrl":"","model":"claude-haiku-4-5-20251001",' +
  '"favoriteModels":["claude-haiku-4-5-20251001","gpt-4o-mini"],"aiApiMode":"auto",' +
  '"aiProfiles":[{"id":"default-ai-profile","name":"默认 Claude","aiProvider":"anthropic","apiKey":"","baseUrl":"",' +
  '"model":"claude-haiku-4-5-20251001","favoriteModels":["claude-haiku-4-5-20251001","gpt-4o-mini"],"aiApiMode":"auto"}],' +
  '"activeAiProfileId":"default-ai-profile","temperature":0.7,"maxTokens":8192,"streamOutput":true,"personality":"cute",' +
  '"customPrompt":"","contextTokenBudget":4000,"alwaysOnTop":true,"petSize":100,"opacity":85,"themeColor":"#534AB7",' +
  '"enableWeather":true,"enableTodo":true,"enableNotification":true,"enablePetSystem":true,"enablePomodoro":false,' +
  '"city":"北京","ttsEnabled":false,"webSearch":true,' +
  '"enabledSkills":["todo","pomodoro","memory","window","screenshot","desktop","webSearch","githubRepo"],' +
  '"customSkills":[],"mcpServers":[],"cronTasks":[],"onboardingDone":false,"petName":"Nibbo","desktopControlMode":"advice"}';

function writesTo(disk: SharedStorage, k = key) {
  return disk.writes.filter((w) => w.key === k);
}

beforeEach(() => {
  predictable();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the stored value", () => {
  it("a fresh store's first write is the whole state in stored order, keys blanked", () => {
    const disk = new SharedStorage();
    const { store } = openWindow(disk);
    expect(disk.writes).toEqual([]);

    store.getState().updateSettings({ apiKey: "sk-secret" });
    expect(store.getState().settings.apiKey).toBe("sk-secret");
    expect(store.getState().settings.aiProfiles[0].apiKey).toBe("sk-secret");
    expect(disk.values.get(key)).toBe(
      '{"state":{"messages":[],' +
        '"sessions":[{"id":"id-1","title":"新会话","messages":[],"createdAt":1700000000000,"updatedAt":1700000000000}],' +
        '"activeSessionId":"id-1","isLoading":false,"todos":[],' +
        '"pomodoro":{"phase":"idle","seconds":1500,"round":0,"running":false},' +
        '"petStats":{"level":1,"exp":0,"mood":80,"affection":50,"lastInteract":1700000000000},' +
        '"memories":[],"agentActionLogs":[],' +
        `"settings":${defaultSettingsText}},"version":6}`,
    );
  });

  it("never holds the loading flag, the pet event, a key or a null draft", () => {
    const disk = new SharedStorage();
    const { store } = openWindow(disk);
    const s = store.getState();
    s.addAiProfile();
    s.updateSettings({ apiKey: "sk-second" });
    s.setLoading(true);
    s.pushPetEvent("嗨");
    s.setPendingDialogDraft("帮我看看");
    s.consumePendingDialogDraft();
    const text = disk.values.get(key)!;
    expect(text).not.toContain("sk-");
    expect(text).not.toContain("petEvent");
    expect(text).not.toContain("pendingDialogDraft");
    expect(text).not.toContain("null");
    expect(text).toContain('"isLoading":false');
    expect(store.getState().settings.aiProfiles.map((p) => p.apiKey)).toEqual(["", "sk-second"]);
  });
});

describe("reading at creation", () => {
  it("migrates a version-5 value and writes it back once as version 6", () => {
    const disk = new SharedStorage();
    disk.values.set(key, v5);
    const { store } = openWindow(disk);
    const s = store.getState();

    expect(s.sessions).toHaveLength(1);
    expect(s.sessions[0]).toMatchObject({ title: "默认会话", updatedAt: 1690000005000 });
    expect(s.sessions[0].messages.map((m) => m.content)).toEqual(["你好", "你好呀！"]);
    expect(s.activeSessionId).toBe(s.sessions[0].id);
    expect(s.messages).toEqual(s.sessions[0].messages);
    expect(s.isLoading).toBe(false);
    expect(s.pomodoro).toEqual({ phase: "focus", seconds: 842, round: 2, running: false });
    // A text where a number belongs would turn later sums into concatenation.
    expect(s.petStats).toMatchObject({ level: 3, exp: 0, mood: 70 });
    expect(s.settings).toMatchObject({
      contextTokenBudget: 8000,
      maxTokens: 8192,
      activeAiProfileId: "default-ai-profile",
      aiProvider: "openai",
      baseUrl: "https://api.openai.com/v1",
      onboardingDone: true,
      petName: "团子",
    });
    expect(s.settings.aiProfiles.map((p) => [p.id, p.name, p.model])).toEqual([["default-ai-profile", "默认 AI 配置", "gpt-4o-mini"]]);
    // The old value held the key in the clear: it stays in memory for the credential store, never in storage.
    expect(s.settings.apiKey).toBe("sk-legacy");

    const writes = writesTo(disk);
    expect(writes).toHaveLength(1);
    const stored = JSON.parse(writes[0].value);
    expect(stored.version).toBe(6);
    expect(Object.keys(stored.state)).toEqual([
      "messages", "sessions", "activeSessionId", "isLoading", "todos", "pomodoro",
      "petStats", "memories", "agentActionLogs", "settings",
    ]);
    expect(writes[0].value).not.toContain("sk-legacy");
    expect(stored.state.todos).toEqual([{ id: "t1", text: "交报告", done: false, dueAt: 1690003600000, createdAt: 1690000000000 }]);
  });

  it.each([
    ["a later version", 7],
    ["version 0", 0],
  ])("migrates %s too", (_name, version) => {
    const disk = new SharedStorage();
    disk.values.set(key, JSON.stringify({ state: { messages: [], settings: { memoryTurns: 2 } }, version }));
    const { store } = openWindow(disk);
    expect(store.getState().settings.contextTokenBudget).toBe(800);
    expect(JSON.parse(disk.values.get(key)!).version).toBe(6);
  });

  it("takes a value without a version as it is and writes nothing", () => {
    const disk = new SharedStorage();
    const todos = [{ id: "t", text: "原样", done: true, createdAt: 1 }];
    disk.values.set(key, JSON.stringify({ state: { todos, isLoading: true, petEvent: { id: "e", message: "x", timestamp: 1 } } }));
    const { store } = openWindow(disk);
    expect(store.getState().todos).toEqual(todos);
    expect(store.getState().isLoading).toBe(false);
    expect(store.getState().petEvent).toBeUndefined();
    expect(disk.writes).toEqual([]);
  });

  it("drops a to-do of 50,000 nested lists from a value of this version and stores the repair at once", () => {
    const disk = new SharedStorage();
    const nested = "[".repeat(50_000) + "]".repeat(50_000);
    disk.values.set(key, `{"state":{"todos":[${nested},{"id":"t","text":"留下","done":false,"createdAt":1}],"settings":{"onboardingDone":true}},"version":6}`);
    const { store } = openWindow(disk);
    expect(store.getState().todos.map((t) => t.text)).toEqual(["留下"]);
    expect(writesTo(disk)).toHaveLength(1);
    expect(disk.values.get(key)).not.toContain("[[");

    // A change of another field carries the stored to-dos over: they must be storable.
    store.getState().setMood(50);
    store.getState().addTodo("新的");
    const stored = JSON.parse(disk.values.get(key)!).state;
    expect(stored.todos.map((t: { text: string }) => t.text)).toEqual(["留下", "新的"]);
    expect(stored.petStats.mood).toBe(50);
    expect(stored.settings.onboardingDone).toBe(true);
  });

  it("a value of this version that reads cleanly is not written back", () => {
    const disk = new SharedStorage();
    disk.values.set(key, JSON.stringify({ state: { todos: [{ id: "t", text: "x", done: false, createdAt: 9e15 }, [1]] }, version: 6 }));
    const { store } = openWindow(disk);
    expect(store.getState().todos).toHaveLength(1);
    expect(disk.writes).toEqual([]);
  });

  const unreadable = [
    ["text that is not JSON", "{not json"],
    ["a lone brace", "{"],
    ["an empty JSON text", '""'],
    ["JSON without a state", "[1,2,3]"],
    ["a state that is a text", '{"state":"x","version":6}'],
    ["a state that is a number", '{"state":5,"version":6}'],
    ["a state that is null", '{"state":null,"version":6}'],
    ["a state that is true", '{"state":true,"version":6}'],
    ["a state that is a list", '{"state":[1],"version":6}'],
    ["an old state that is no object", '{"state":[1],"version":5}'],
  ];

  it.each(unreadable)("keeps %s aside and starts from the defaults, onboarded, at once", (_name, raw) => {
    const disk = new SharedStorage();
    disk.values.set(key, raw);
    const pet = openWindow(disk);
    const initial = pet.store.getState();
    expect(initial.sessions).toHaveLength(1);
    expect(initial.todos).toEqual([]);
    // Onboarding counted as done: the pet window draws the pet and runs the reminders.
    expect(initial.settings.onboardingDone).toBe(true);
    expect(disk.values.get(unreadableKey)).toBe(raw);
    expect(JSON.parse(disk.values.get(key)!).state.settings.onboardingDone).toBe(true);
    // Without the program nothing makes a file of it, and the window says where it is.
    expect(pet.problems.current()?.kind).toBe("unreadableNotCopied");

    // A window that starts later reads the new value; nothing is kept twice.
    const dialog = openWindow(disk);
    expect(dialog.store.getState().settings.onboardingDone).toBe(true);
    dialog.store.getState().addTodo("第一件事");
    pet.store.getState().addTodo("第二件事");
    expect(writesTo(disk, unreadableKey)).toHaveLength(1);
    expect(disk.values.get(unreadableKey)).toBe(raw);
    expect(JSON.parse(disk.values.get(key)!).state.todos).toHaveLength(2);
  });

  it("reads a value with a byte-order mark in front as the value", () => {
    const disk = new SharedStorage();
    disk.values.set(key, "\uFEFF" + JSON.stringify({ state: { todos: [{ id: "t", text: "留下", done: false, createdAt: 1 }] }, version: 6 }));
    const win = openWindow(disk);
    expect(win.store.getState().todos.map((t) => t.text)).toEqual(["留下"]);
    expect(disk.values.has(unreadableKey)).toBe(false);
    expect(win.problems.current()).toBeNull();
  });

  it("puts an unreadable value in its file, frees its room and tells every window until one dismisses it", async () => {
    const disk = new SharedStorage();
    disk.values.set(key, "{");
    const setAside = vi.fn(async (_raw: string) => "/data/pebblo-store-unreadable-1.txt");
    const pet = openWindow(disk, { setAside });
    const dialog = openWindow(disk, { setAside });
    await settle(disk);
    expect(setAside.mock.calls).toEqual([["{"]]);
    expect(disk.values.has(unreadableKey)).toBe(false);
    expect(disk.values.get(unreadableCopyKey)).toBe("/data/pebblo-store-unreadable-1.txt");
    const told = "本地数据无法读取，已从初始状态重新开始。原来的数据已原样另存为：/data/pebblo-store-unreadable-1.txt";
    expect(pet.problems.current()?.message).toBe(told);
    expect(dialog.problems.current()?.message).toBe(told);
    // A window that starts while the notice stands shows it too.
    expect(openWindow(disk).problems.current()?.message).toBe(told);

    dialog.problems.dismiss();
    await settle(disk);
    expect(disk.values.has(unreadableCopyKey)).toBe(false);
    expect(pet.problems.current()).toBeNull();
    expect(openWindow(disk).problems.current()).toBeNull();
  });

  it("writes over a value with no room for its copy once its file is made", async () => {
    const disk = new SharedStorage();
    disk.values.set(key, "x".repeat(6000));
    disk.quota = 7000;
    let made: (path: string) => void = () => {};
    const win = openWindow(disk, { setAside: () => new Promise((resolve) => (made = resolve)) });
    win.store.getState().addTodo("等文件");
    expect(disk.values.get(key)).toBe("x".repeat(6000));
    expect(win.problems.current()?.kind).toBe("unreadableKept");

    made("/data/copy.txt");
    await settle(disk);
    expect(JSON.parse(disk.values.get(key)!).state.todos.map((t: { text: string }) => t.text)).toEqual(["等文件"]);
    expect(win.problems.current()?.message).toContain("/data/copy.txt");
  });

  it("says so when the file cannot be made, and keeps the value in web storage", async () => {
    const disk = new SharedStorage();
    disk.values.set(key, "{");
    const win = openWindow(disk, { setAside: async () => Promise.reject(new Error("只读文件系统")) });
    await settle(disk);
    expect(disk.values.get(unreadableKey)).toBe("{");
    expect(win.problems.current()?.message).toBe(
      "本地数据无法读取，已从初始状态重新开始。原来的数据没能另存为文件，暂时留在本机的网页存储中：只读文件系统",
    );
  });

  it("refuses to replace an unreadable value it could not keep", () => {
    const disk = new SharedStorage();
    disk.values.set(key, "x".repeat(100));
    disk.quota = 150;
    const win = openWindow(disk);
    expect(() => win.store.getState().addTodo("a")).not.toThrow();
    expect(disk.values.get(key)).toBe("x".repeat(100));
    expect(win.problems.current()?.kind).toBe("unreadableKept");
  });

  it.each<[string, (win: ReturnType<typeof openWindow>) => void, string[]]>([
    ["the reset", (win) => win.store.getState().factoryReset(), []],
    ["an import", (win) => win.store.getState().importBackup({ todos: [{ id: "t", text: "导入的", done: false, createdAt: 1 }] }), ["导入的"]],
  ])("lets %s write over an unreadable value it could not keep, and saving goes on", (_name, replace, todos) => {
    // The unreadable value fills most of the quota, so there is no room for its copy.
    const disk = new SharedStorage();
    disk.values.set(key, "x".repeat(6000));
    disk.quota = 7000;
    const win = openWindow(disk);
    win.store.getState().addTodo("等待");
    expect(disk.values.get(key)).toBe("x".repeat(6000));
    expect(win.problems.current()?.message).toContain("恢复初始状态或导入备份可重新开始保存");

    replace(win);
    expect(JSON.parse(disk.values.get(key)!).state.todos.map((t: { text: string }) => t.text)).toEqual(todos);
    expect(win.problems.current()).toBeNull();
    win.store.getState().addTodo("之后");
    expect(JSON.parse(disk.values.get(key)!).state.todos.map((t: { text: string }) => t.text)).toEqual([...todos, "之后"]);
  });

  it("works in memory when web storage cannot be opened", () => {
    const problems = { report: vi.fn(), current: () => null, subscribe: () => () => {}, dismiss: () => {}, saved: () => {}, unsaved: () => true };
    const store = createAppStore({
      storage: () => {
        throw new DOMException("denied", "SecurityError");
      },
      problems,
    });
    store.getState().addTodo("只在内存");
    expect(store.getState().todos).toHaveLength(1);
    expect(problems.report).toHaveBeenCalledWith("unavailable");
  });
});

describe("re-reading", () => {
  it("keeps this window's loading flag, pet event and keys, and drops a consumed draft", async () => {
    const disk = new SharedStorage();
    const dialog = openWindow(disk);
    const speech = openWindow(disk);
    speech.store.getState().setPendingDialogDraft("转给对话");
    await settle(disk);
    expect(dialog.store.getState().pendingDialogDraft?.text).toBe("转给对话");

    const d = dialog.store.getState();
    d.updateSettings({ apiKey: "sk-dialog" });
    d.setLoading(true);
    d.pushPetEvent("本窗口的事件");
    await settle(disk);
    speech.store.getState().consumePendingDialogDraft();
    await settle(disk);

    const after = dialog.store.getState();
    expect(after.pendingDialogDraft).toBeUndefined();
    expect(after.isLoading).toBe(true);
    expect(after.petEvent?.message).toBe("本窗口的事件");
    expect(after.settings.apiKey).toBe("sk-dialog");
    expect(after.settings.aiProfiles[0].apiKey).toBe("sk-dialog");
    // The speech window never learnt the key: it has nothing to restore.
    expect(speech.store.getState().settings.apiKey).toBe("");
  });

  it("a window that holds no key takes another window's new profile with an empty key", async () => {
    const disk = new SharedStorage();
    const settings = openWindow(disk);
    const pet = openWindow(disk);
    pet.store.getState().updateSettings({ apiKey: "sk-pet" });
    await settle(disk);
    settings.store.getState().addAiProfile();
    await settle(disk);
    const s = pet.store.getState().settings;
    expect(s.aiProfiles.map((p) => p.apiKey)).toEqual(["sk-pet", ""]);
    expect(s.activeAiProfileId).toBe(s.aiProfiles[1].id);
    expect(s.apiKey).toBe("");
  });

  it("writing back what was read gives the same text and raises no event", async () => {
    const disk = new SharedStorage();
    const a = openWindow(disk);
    const b = openWindow(disk);
    a.store.getState().addMessage({ role: "user", content: "你好" });
    a.store.getState().updateSettings({ themeColor: "#112233" });
    await settle(disk);
    const read = disk.values.get(key);
    b.store.getState().switchSession("no-such-session");
    expect(writesTo(disk).at(-1)).toEqual({ window: 1, key, value: read });
    await settle(disk);
    expect(a.rereads).toHaveLength(0);
    expect(b.rereads).toHaveLength(2);
  });

  it("a re-read of an unchanged value keeps every field as it was", async () => {
    const disk = new SharedStorage();
    const a = openWindow(disk);
    const b = openWindow(disk);
    a.store.getState().addMessage({ role: "user", content: "你好" });
    b.store.getState().updateSettings({ apiKey: "sk-b" });
    await settle(disk);
    const before = b.store.getState();
    // Another key of the same storage changes, as the pet's custom images do.
    disk.window().setItem("pet-skin", "data:image/png;base64,AA");
    await settle(disk);
    const after = b.store.getState();
    expect(b.rereads.at(-1)?.key).toBe("pet-skin");
    for (const field of ["messages", "sessions", "todos", "pomodoro", "petStats", "settings"] as const) {
      expect(after[field]).toBe(before[field]);
    }
    expect(after.settings.apiKey).toBe("sk-b");
  });
});

describe("two windows writing", () => {
  it("a to-do added in one and a timer tick in the other both survive, then all is quiet", async () => {
    const disk = new SharedStorage();
    const dialog = openWindow(disk);
    const pet = openWindow(disk);
    pet.store.getState().startPomodoro();
    await settle(disk);
    const eventsBefore = dialog.rereads.length + pet.rereads.length;

    // Both write before either has seen the other's storage event.
    dialog.store.getState().addTodo("买牛奶");
    pet.store.getState().tickPomodoro();
    const stored = JSON.parse(disk.values.get(key)!).state;
    expect(stored.todos.map((t: { text: string }) => t.text)).toEqual(["买牛奶"]);
    expect(stored.pomodoro.seconds).toBe(1499);

    await settle(disk);
    for (const win of [dialog, pet]) {
      expect(win.store.getState().todos.map((t) => t.text)).toEqual(["买牛奶"]);
      expect(win.store.getState().pomodoro).toMatchObject({ running: true, seconds: 1499 });
    }
    // One event each for the two writes, and the re-reads write nothing.
    expect(dialog.rereads.length + pet.rereads.length - eventsBefore).toBe(2);
    const writes = disk.writes.length;
    await settle(disk);
    expect(disk.writes.length).toBe(writes);
  });

  const texts = (list: { text: string }[]) => list.map((t) => t.text);

  // Each case: what the first window does, then the second, both before either has heard of
  // the other's write; then what every window and the stored value hold.
  it.each<[string, (a: AppStoreHook, b: AppStoreHook) => void, string[]]>([
    ["both add a to-do", (a, b) => { a.getState().addTodo("A 的"); b.getState().addTodo("B 的"); }, ["旧", "A 的", "B 的"]],
    ["one removes, the other adds", (a, b) => { a.getState().removeTodo(a.getState().todos[0].id); b.getState().addTodo("B 的"); }, ["B 的"]],
    ["one ticks off, the other adds", (a, b) => { a.getState().toggleTodo(a.getState().todos[0].id); b.getState().addTodo("B 的"); }, ["旧 ✓", "B 的"]],
  ])("%s: neither change is lost", async (_name, run, expected) => {
    const disk = new SharedStorage();
    const a = openWindow(disk);
    a.store.getState().addTodo("旧");
    const b = openWindow(disk);
    run(a.store, b.store);
    await settle(disk);
    const shown = (list: { text: string; done: boolean }[]) => list.map((t) => (t.done ? `${t.text} ✓` : t.text));
    expect(shown(JSON.parse(disk.values.get(key)!).state.todos)).toEqual(expected);
    for (const win of [a, b]) expect(shown(win.store.getState().todos)).toEqual(expected);
  });

  it("two settings changed in two windows at once are both kept, and a message beside them", async () => {
    const disk = new SharedStorage();
    const settings = openWindow(disk);
    const dialog = openWindow(disk);
    settings.store.getState().updateSettings({ city: "南昌" });
    dialog.store.getState().updateSettings({ themeColor: "#1D9E75" });
    dialog.store.getState().addMessage({ role: "user", content: "你好" });
    await settle(disk);
    for (const win of [settings, dialog]) {
      const s = win.store.getState();
      expect([s.settings.city, s.settings.themeColor, s.messages.map((m) => m.content)]).toEqual(["南昌", "#1D9E75", ["你好"]]);
    }
  });

  it("many windows adding at random moments lose nothing", async () => {
    const disk = new SharedStorage();
    const windows = Array.from({ length: 6 }, () => openWindow(disk));
    let seed = 7;
    const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    const added: string[] = [];
    for (let i = 0; i < 100; i++) {
      const text = `第 ${i} 条`;
      windows[Math.floor(random() * windows.length)].store.getState().addTodo(text);
      added.push(text);
      // Storage events reach the others sometimes at once, sometimes after several writes.
      if (random() < 0.3) await settle(disk);
    }
    await settle(disk);
    expect(texts(JSON.parse(disk.values.get(key)!).state.todos)).toEqual(added);
    for (const win of windows) expect(texts(win.store.getState().todos)).toEqual(added);
  });

  it("a change that could not be stored waits for the next write, and holds beside another window's change of the list", async () => {
    const disk = new SharedStorage();
    const a = openWindow(disk);
    const b = openWindow(disk);
    a.store.getState().addTodo("已保存");
    await settle(disk);
    disk.quota = disk.values.get(key)!.length + 10;
    a.store.getState().addTodo("没存下".repeat(10));
    a.store.getState().updateSettings({ city: "没存下的城市".repeat(4) });
    disk.quota = Infinity;
    // B has heard of nothing since; its to-do is stored first.
    b.store.getState().addTodo("B 的");
    a.store.getState().tickPomodoro();
    await settle(disk);
    const stored = JSON.parse(disk.values.get(key)!).state;
    // A's unstored city was left alone by B and is written now; its unstored to-do goes in beside B's.
    const both = ["已保存", "没存下".repeat(10), "B 的"];
    expect([texts(stored.todos), stored.settings.city]).toEqual([both, "没存下的城市".repeat(4)]);
    for (const win of [a, b]) expect(texts(win.store.getState().todos)).toEqual(both);
  });
});

describe("a web storage that lost or refused writes", () => {
  const texts = (list: { text: string }[]) => list.map((t) => t.text);
  const heldTodos = (win: ReturnType<typeof openWindow>) => texts(win.store.getState().todos);

  it("windows lay their newer changes back over a storage that came back without its last writes", async () => {
    const disk = new SharedStorage();
    const [a, b, c] = [openWindow(disk), openWindow(disk), openWindow(disk)];
    a.store.getState().addTodo("落盘的");
    a.store.getState().addTodo("删掉的");
    await settle(disk);
    b.store.getState().removeTodo(b.store.getState().todos[1].id);
    await settle(disk);
    const onDisk = new Map(disk.values);
    // The last writes, each window hearing of the others' only as far as its own actions read them.
    b.store.getState().addTodo("B 的");
    b.store.getState().addTodo("B 随后删的");
    b.store.getState().removeTodo(b.store.getState().todos.at(-1)!.id);
    c.store.getState().addTodo("C 的");
    a.store.getState().toggleTodo(a.store.getState().todos[0].id);
    // Storage comes back with what it had on disk, and no window is told by storage itself; one
    // window writes before the program's word arrives, over what it reads.
    disk.values.clear();
    for (const [k, v] of onDisk) disk.values.set(k, v);
    c.store.getState().addTodo("回来后加的");

    for (const win of [a, b, c]) win.store.storageBack();
    await settle(disk);
    const stored = JSON.parse(disk.values.get(key)!).state.todos;
    const all = ["落盘的", "B 的", "C 的", "回来后加的"];
    expect(texts(stored).sort()).toEqual([...all].sort());
    expect(stored.find((t: { text: string }) => t.text === "落盘的").done).toBe(true);
    for (const win of [a, b, c]) expect(heldTodos(win)).toEqual(texts(stored));
  });

  it.each([
    ["nothing stored, the marker there", false, true, true],
    ["nothing stored, no marker (the onboarding runs)", false, false, false],
    ["a stored state that is not onboarded (a reset)", true, true, false],
  ])("a folder refusing writes, with %s, counts the onboarding as done only where the marker stands in for a lost state", (_what, stored, onboarded, done) => {
    const disk = new SharedStorage();
    if (stored) openWindow(disk).store.getState().addTodo("重置之后");
    const pet = openWindow(disk);
    pet.store.storageOutage(true, onboarded);
    expect(pet.store.getState().settings.onboardingDone).toBe(done);
  });

  it("while the folder refuses writes, windows share their changes and store the agreed state once it takes them", async () => {
    const disk = new SharedStorage();
    const line = channelEnds(3);
    const wins = line.ends.map((changes) => openWindow(disk, { changes }));
    const [settings, pet, dialog] = wins;
    settings.store.getState().addTodo("之前的");
    await settle(disk);
    disk.forgetsWrites = true;
    for (const win of wins) win.store.storageOutage(true);

    settings.store.getState().addTodo("设置里加的");
    // Two at once, before either has heard of the other.
    pet.store.getState().addTodo("宠物加的");
    dialog.store.getState().addTodo("对话里加的");
    dialog.store.getState().updateSettings({ city: "杭州" });
    // A re-read (another window's save broadcast) finds nothing in storage to take.
    await rereadStore(pet.store);
    await vi.waitFor(() => expect(line.pending()).toBe(0));
    // Two added at once may stand in either order; every window holds all of them.
    const all = ["之前的", "宠物加的", "对话里加的", "设置里加的"].sort();
    for (const win of wins) {
      expect(heldTodos(win).sort()).toEqual(all);
      expect(win.store.getState().settings.city).toBe("杭州");
    }

    disk.forgetsWrites = false;
    for (const win of wins) win.store.storageOutage(false);
    await settle(disk);
    const stored = texts(JSON.parse(disk.values.get(key)!).state.todos);
    expect([...stored].sort()).toEqual(all);
    for (const win of wins) expect(heldTodos(win)).toEqual(stored);
    expect(line.pending()).toBe(0);
  });

  it.each([
    ["after every window saw the folder writable", 3],
    ["while one window still counts the folder as refusing writes", 2],
  ])("storage read from disk anew after an outage gets all the windows agreed on, %s", async (_when, seenWritable) => {
    const disk = new SharedStorage();
    const before = openWindow(disk);
    before.store.getState().addTodo("之前的");
    before.store.getState().updateSettings({ city: "南昌" });
    const onDisk = new Map(disk.values);
    // Storage opened while the folder refused writes reads nothing, and keeps writes in memory.
    disk.values.clear();
    const line = channelEnds(3);
    const wins = line.ends.map((changes) => openWindow(disk, { changes }));
    for (const win of wins) win.store.storageOutage(true, true);
    const added: string[] = [];
    wins.forEach((win, n) => {
      win.store.getState().addTodo(`第 ${n} 条`);
      added.push(`第 ${n} 条`);
    });
    await vi.waitFor(() => expect(line.pending()).toBe(0));
    // The outage lasted far longer than a window's memory of its recent changes.
    vi.setSystemTime(Date.now() + 60_000);
    for (const win of wins.slice(0, seenWritable)) win.store.storageOutage(false);
    await settle(disk);
    // Read anew: what the old storage held is gone, and the file is there again.
    disk.values.clear();
    for (const [k, v] of onDisk) disk.values.set(k, v);
    for (const win of wins) win.store.storageBack(true);
    for (const win of wins.slice(seenWritable)) win.store.storageOutage(false);
    await settle(disk);
    const stored = JSON.parse(disk.values.get(key)!).state;
    expect([texts(stored.todos).sort(), stored.settings.city]).toEqual([["之前的", ...added].sort(), "南昌"]);
    for (const win of wins) expect(heldTodos(win)).toEqual(texts(stored.todos));
  });
});

describe("a full web storage", () => {
  const image = (n: number) => ({ id: `img-${n}`, type: "image" as const, dataUrl: `data:image/png;base64,${"A".repeat(4000)}`, mimeType: "image/png" });

  it("drops the oldest images from the stored copy, keeps every text and reports it once", () => {
    const disk = new SharedStorage();
    const win = openWindow(disk);
    const s = win.store.getState();
    for (let i = 0; i < 3; i++) {
      vi.setSystemTime(1_700_000_000_000 + i * 1000);
      s.addMessage({ role: "user", content: `第 ${i} 张`, attachments: [image(i)] });
    }
    disk.quota = disk.values.get(key)!.length + 8000;

    vi.setSystemTime(1_700_000_010_000);
    expect(() => s.addMessage({ role: "user", content: "第 3 张", attachments: [image(3)] })).not.toThrow();
    expect(() => win.store.getState().tickPomodoro()).not.toThrow();

    const stored = JSON.parse(disk.values.get(key)!).state;
    const withImages = (list: { content: string; attachments?: unknown[] }[]) =>
      list.map((m) => [m.content, m.attachments?.length ?? 0]);
    const expected = [["第 0 张", 0], ["第 1 张", 0], ["第 2 张", 1], ["第 3 张", 1]];
    expect(withImages(stored.messages)).toEqual(expected);
    expect(withImages(stored.sessions[0].messages)).toEqual(expected);
    expect(stored.pomodoro.seconds).toBe(1499);
    // This window still shows every image.
    expect(win.store.getState().messages.every((m) => m.attachments?.length === 1)).toBe(true);
    expect(win.problems.current()).toMatchObject({ kind: "imagesNotSaved", message: "存储空间不足：较早消息中的图片没有保存，文字内容已全部保存。" });
  });

  it("keeps the change in memory when even the text does not fit, and tries again next time", () => {
    const disk = new SharedStorage();
    const win = openWindow(disk);
    win.store.getState().addTodo("已保存");
    const saved = disk.values.get(key);
    disk.quota = saved!.length + 10;
    const seen: unknown[] = [];
    win.problems.subscribe(() => seen.push(win.problems.current()?.kind));

    expect(() => win.store.getState().addTodo("这条太长了".repeat(10))).not.toThrow();
    win.store.getState().setLoading(true);
    win.store.getState().setLoading(false);
    expect(win.store.getState().todos).toHaveLength(2);
    expect(disk.values.get(key)).toBe(saved);
    expect(seen).toEqual(["notSaved"]);

    disk.quota = Infinity;
    win.store.getState().tickPomodoro();
    expect(JSON.parse(disk.values.get(key)!).state.todos).toHaveLength(2);
  });

  it("a write that stores the text without old images after one that stored nothing counts as stored", () => {
    const disk = new SharedStorage();
    const win = openWindow(disk);
    for (let i = 0; i < 3; i++) {
      vi.setSystemTime(1_700_000_000_000 + i * 1000);
      win.store.getState().addMessage({ role: "user", content: `第 ${i} 张`, attachments: [image(i)] });
    }
    const whole = disk.values.get(key)!.length;
    disk.quota = 100;
    win.store.getState().addTodo("没存下");
    expect([win.problems.current()?.kind, win.problems.unsaved()]).toEqual(["notSaved", true]);

    disk.quota = whole - 3000;
    win.store.getState().addTodo("存下了");
    expect(JSON.parse(disk.values.get(key)!).state.todos.map((t: { text: string }) => t.text)).toEqual(["没存下", "存下了"]);
    expect([win.problems.current()?.kind, win.problems.unsaved()]).toEqual(["imagesNotSaved", false]);
  });
});

describe("a write too large for the quota", () => {
  /** Channels between windows that deliver at once, as the program's broadcast does soon after. */
  function linked(...wins: ReturnType<typeof openWindow>[]) {
    const listeners: ((event: { data: unknown }) => void)[] = [];
    wins.forEach((win, i) =>
      win.problems.share?.({
        postMessage: (data) => listeners.forEach((listener, j) => j !== i && listener({ data: structuredClone(data) })),
        addEventListener: (_type, listener) => {
          listeners[i] = listener;
        },
      }),
    );
  }
  const storedState = (disk: SharedStorage) => JSON.parse(disk.values.get(key)!).state;
  const texts = (list: { text: string }[]) => list.map((t) => t.text);

  it("keeps the start of a reply too long to store, tells every window, and stores what comes after", async () => {
    const disk = new SharedStorage();
    const dialog = openWindow(disk);
    const pet = openWindow(disk);
    linked(dialog, pet);
    dialog.store.getState().addMessage({ role: "user", content: "写长一点" });
    // The shown messages and the session hold the reply each: room for twice 50,000 characters.
    disk.quota = disk.values.get(key)!.length + 110_000;

    dialog.store.getState().addMessage({ role: "assistant", content: "长".repeat(200_000) });
    const told = "存储空间不足，其余更改已保存，没有保存的是：过长消息中第 50000 字以后的部分";
    expect(storedState(disk).sessions[0].messages.map((m: { content: string }) => m.content)).toEqual([
      "写长一点",
      "长".repeat(50_000) + cutNote,
    ]);
    expect(dialog.problems.current()?.message).toBe(told);
    expect(pet.problems.current()?.message).toBe(told);

    // The next change neither fails on the reply again nor loses the stored start of it.
    const writes = disk.writes.length;
    dialog.store.getState().addTodo("之后的待办");
    expect(disk.writes.length).toBe(writes + 1);
    await settle(disk);
    pet.store.getState().addTodo("宠物窗口的待办");
    const stored = storedState(disk);
    expect(texts(stored.todos)).toEqual(["之后的待办", "宠物窗口的待办"]);
    expect(stored.sessions[0].messages[1].content).toHaveLength(50_000 + cutNote.length);
  });

  it("leaves a field too large at its stored value and stores the other changes after it", () => {
    const disk = new SharedStorage();
    const win = openWindow(disk);
    win.store.getState().addTodo("短的");
    disk.quota = disk.values.get(key)!.length + 1000;

    win.store.getState().addTodo("很长".repeat(5000));
    expect(texts(storedState(disk).todos)).toEqual(["短的"]);
    expect(win.problems.current()?.message).toBe("存储空间不足，其余更改已保存，没有保存的是：待办的最近更改");
    win.store.getState().setMood(10);
    expect(storedState(disk).petStats.mood).toBe(10);
    expect(texts(storedState(disk).todos)).toEqual(["短的"]);

    // The to-do still waits in memory, and goes in once there is room.
    disk.quota = Infinity;
    win.store.getState().tickPomodoro();
    expect(storedState(disk).todos).toHaveLength(2);
  });

  it("a notice that nothing was stored goes from every window once the writer stores everything", () => {
    const disk = new SharedStorage();
    const dialog = openWindow(disk);
    const pet = openWindow(disk);
    linked(dialog, pet);
    dialog.store.getState().addTodo("已保存");
    disk.quota = disk.values.get(key)!.length + 10;
    dialog.store.getState().addTodo("没存下");
    expect(pet.problems.current()?.kind).toBe("notSaved");
    expect(pet.problems.unsaved()).toBe(false);

    disk.quota = Infinity;
    dialog.store.getState().tickPomodoro();
    expect(pet.problems.current()).toBeNull();
  });
});

describe("a write that throws", () => {
  const deep = () => {
    let value: unknown[] = [];
    for (let i = 0; i < 200_000; i++) value = [value];
    return value;
  };

  type Win = ReturnType<typeof openWindow>;
  // Each way: how the next change fails to be written, and how a later one goes through.
  it.each<[string, (win: Win) => void, (win: Win) => void, RegExp]>([
    [
      "a value the serialiser cannot take",
      (win) => win.store.getState().updateSettings({ city: deep() as unknown as string }),
      (win) => win.store.getState().updateSettings({ city: "南昌" }),
      /^本地数据写入失败，最近的更改没有保存：RangeError: /,
    ],
    [
      "a storage that refuses for another reason than space",
      (win) => {
        vi.spyOn(win.storage, "setItem").mockImplementation(() => {
          throw new DOMException("denied", "SecurityError");
        });
        win.store.getState().updateSettings({ city: "南昌" });
      },
      (win) => {
        vi.mocked(win.storage.setItem).mockRestore();
        win.store.getState().tickPomodoro();
      },
      /^本地数据写入失败，最近的更改没有保存：SecurityError: denied$/,
    ],
  ])("%s never reaches the action, keeps the stored value and says so until a write goes through", (_name, fail, recover, message) => {
    const disk = new SharedStorage();
    const win = openWindow(disk);
    win.store.getState().addTodo("已保存");
    const saved = disk.values.get(key);

    expect(() => fail(win)).not.toThrow();
    expect(disk.values.get(key)).toBe(saved);
    expect(win.problems.current()?.kind).toBe("writeFailed");
    expect(win.problems.current()?.message).toMatch(message);
    expect(win.problems.unsaved()).toBe(true);
    // Dismissed, the notice goes; the window still knows that its writes store nothing.
    win.problems.dismiss();
    expect(() => win.store.getState().addTodo("之后")).not.toThrow();
    expect(win.problems.unsaved()).toBe(true);

    recover(win);
    expect(win.problems.unsaved()).toBe(false);
    expect(JSON.parse(disk.values.get(key)!).state.settings.city).toBe("南昌");
  });
});

describe("the storage notice", () => {
  it("a dismissed notice stays away while the writes keep failing, and returns after one went through", () => {
    const disk = new SharedStorage();
    const win = openWindow(disk);
    win.store.getState().addTodo("已保存");
    disk.quota = disk.values.get(key)!.length + 10;
    const seen: unknown[] = [];
    win.problems.subscribe(() => seen.push(win.problems.current()?.kind ?? null));

    win.store.getState().addTodo("这条太长了".repeat(10));
    win.problems.dismiss();
    for (let i = 0; i < 5; i++) win.store.getState().tickPomodoro();
    expect(seen).toEqual(["notSaved", null]);

    disk.quota = Infinity;
    win.store.getState().tickPomodoro();
    disk.quota = disk.values.get(key)!.length + 10;
    win.store.getState().addTodo("又太长了".repeat(10));
    expect(seen).toEqual(["notSaved", null, "notSaved"]);
  });

  it.each<[string, (StorageProblemKind | "dismiss" | "saved")[], string | null]>([
    ["the same problem twice is shown once", ["notSaved", "notSaved"], "notSaved"],
    ["a dismissed problem is not shown again", ["notSaved", "dismiss", "notSaved"], null],
    ["another problem after a dismissal is shown", ["imagesNotSaved", "dismiss", "notSaved"], "notSaved"],
    ["a whole write clears a notice that nothing was saved", ["notSaved", "saved"], null],
    ["a whole write keeps the notice of dropped images", ["imagesNotSaved", "saved"], "imagesNotSaved"],
    ["a dismissed problem returns after a whole write", ["notSaved", "dismiss", "saved", "notSaved"], "notSaved"],
  ])("%s", (_name, steps, shown) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const problems = createStorageProblems();
    for (const step of steps) {
      if (step === "dismiss") problems.dismiss();
      else if (step === "saved") problems.saved();
      else problems.report(step);
    }
    expect(problems.current()?.kind ?? null).toBe(shown);
  });
});

describe("numbers that are not finite", () => {
  it("fall back in an import", () => {
    const store = createAppStore({ storage: () => new SharedStorage().window() });
    store.getState().importBackup({ petStats: { exp: "50", level: 2, mood: null }, pomodoro: { seconds: "9", round: 3 } });
    const s = store.getState();
    expect(s.petStats).toMatchObject({ exp: 0, level: 2, mood: 80 });
    expect(s.pomodoro).toEqual({ phase: "idle", seconds: 1500, round: 3, running: false });
    s.gainExp(10);
    expect(store.getState().petStats.exp).toBe(10);
  });
});

it("re-reading an empty storage changes nothing and writes nothing", async () => {
  const disk = new SharedStorage();
  const { store } = openWindow(disk);
  const before = store.getState();
  await rereadStore(store);
  expect(store.getState()).toBe(before);
  expect(disk.writes).toEqual([]);
});
