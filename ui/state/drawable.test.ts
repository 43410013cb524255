// Records that reach the views: whatever a document or a stored value holds, what the
// normalisers give can be formatted, trimmed and looked up without throwing.
import { describe, expect, it } from "vitest";
import { merge } from "./persist";
import { initialState } from "./createStore";
import { normaliseAgentLogs, normaliseMemories, normaliseMessage, normaliseSessions, normaliseTodos } from "./normaliseRecords";
import { normaliseCustomSkills, normaliseSettings } from "./normaliseSettings";
import { normaliseDraft, normalisePetStats, normalisePomodoro } from "./normaliseTimer";
import { maxTime } from "./values";

const timeFormat = new Intl.DateTimeFormat("zh-CN", { hour: "2-digit", minute: "2-digit", hour12: false });

/** Every time a view shows goes through a format like this one, which throws outside Date's range. */
function drawable(time: number | undefined): boolean {
  if (time === undefined) return true;
  try {
    timeFormat.format(time);
    return true;
  } catch {
    return false;
  }
}

const badTimes: [string, unknown][] = [
  ["9e15", 9e15],
  ["1e300", 1e300],
  ["-1e20", -1e20],
  ["a NaN text", "NaN"],
  ["NaN", NaN],
];

describe("times no Date can hold count as missing", () => {
  const now = Date.now();
  // Each row: the field's reader, and what it gives for a bad time (a missing one's fallback).
  const fields: [string, (t: unknown) => number | undefined, "now" | "absent" | number][] = [
    ["a message's timestamp", (t) => normaliseMessage({ role: "user", content: "hello", timestamp: t })!.timestamp, "now"],
    ["a session's createdAt", (t) => normaliseSessions([{ createdAt: t, messages: [] }], [])[0].createdAt, "now"],
    ["a session's updatedAt, from its last message", (t) => normaliseSessions([{ updatedAt: t, createdAt: 1, messages: [{ role: "user", content: "x", timestamp: 7 }] }], [])[0].updatedAt, 7],
    ["a to-do's dueAt", (t) => normaliseTodos([{ text: "x", dueAt: t }])[0].dueAt, "absent"],
    ["a to-do's notifiedAt", (t) => normaliseTodos([{ text: "x", notifiedAt: t }])[0].notifiedAt, "absent"],
    ["a to-do's createdAt", (t) => normaliseTodos([{ text: "x", createdAt: t }])[0].createdAt, "now"],
    ["a memory's updatedAt", (t) => normaliseMemories([{ content: "x", updatedAt: t }])[0].updatedAt, "now"],
    ["a memory's createdAt", (t) => normaliseMemories([{ content: "x", createdAt: t }])[0].createdAt, "now"],
    ["an agent log's timestamp", (t) => normaliseAgentLogs([{ toolName: "a", status: "b", timestamp: t }])[0].timestamp, "now"],
    ["a custom skill's updatedAt", (t) => normaliseCustomSkills([{ name: "n", prompt: "p", updatedAt: t }])[0].updatedAt, "now"],
    ["the pet's last interaction", (t) => normalisePetStats({ lastInteract: t }, { level: 1, exp: 0, mood: 80, affection: 50, lastInteract: 5 }).lastInteract, 5],
    ["a draft's createdAt", (t) => normaliseDraft({ id: "d", text: "x", createdAt: t })!.createdAt, "now"],
  ];
  const cases = fields.flatMap(([field, read, fallback]) => badTimes.map(([name, t]) => [field, name, read, t, fallback] as const));

  it.each(cases)("%s of %s", (_field, _name, read, t, fallback) => {
    const got = read(t);
    expect(drawable(got)).toBe(true);
    if (fallback === "absent") expect(got).toBeUndefined();
    else if (fallback === "now") expect(got).toBeGreaterThanOrEqual(now);
    else expect(got).toBe(fallback);
  });

  it.each(fields)("%s keeps the ends of the range", (_field, read) => {
    expect(read(maxTime)).toBe(maxTime);
    expect(read(-maxTime)).toBe(-maxTime);
  });
});

describe("an API key that is no text is empty", () => {
  it.each<[string, unknown]>([
    ["12345", 12345],
    ["an object", { secret: "sk" }],
    ["a list", ["sk"]],
    ["true", true],
  ])("%s, flat and in a profile", (_name, key) => {
    const flat = normaliseSettings({ apiKey: key });
    expect(flat.apiKey).toBe("");
    expect(flat.aiProfiles[0].apiKey).toBe("");
    const profiles = normaliseSettings({ apiKey: "sk-flat", aiProfiles: [{ id: "a", apiKey: key }, { id: "b" }] });
    // A profile without a key still takes the flat one, as before.
    expect(profiles.aiProfiles.map((p) => p.apiKey)).toEqual(["", "sk-flat"]);
    expect(profiles.apiKey).toBe("");
    expect(() => profiles.aiProfiles.map((p) => p.apiKey.trim())).not.toThrow();
  });
});

describe("a pomodoro phase the timer does not know", () => {
  const captions = { idle: "准备开始", focus: "专注中 🍅", break: "休息中 ☕" } as Record<string, string>;

  it.each<[unknown]>([["__proto__"], ["constructor"], ["toString"], ["pause"], [5], [null]])("%j leaves the timer idle", (phase) => {
    const p = normalisePomodoro({ phase, seconds: 600, round: 2, running: true });
    expect(p).toEqual({ phase: "idle", seconds: 600, round: 2, running: false });
    expect(typeof captions[p.phase]).toBe("string");
  });

  it.each(["idle", "focus", "break"])("%s stays, with a running flag only as a flag", (phase) => {
    expect(normalisePomodoro({ phase, running: true })).toMatchObject({ phase, running: true });
    expect(normalisePomodoro({ phase, running: "yes" })).toMatchObject({ phase, running: false });
  });

  it("a stored \"__proto__\" key does not become the timer's prototype", () => {
    const p = normalisePomodoro(JSON.parse('{"__proto__":{"phase":"focus"},"seconds":3}'));
    expect(Object.getPrototypeOf(p)).toBe(Object.prototype);
    expect(p).toEqual({ phase: "idle", seconds: 3, round: 0, running: false });
  });
});

describe("settings the views draw keep their type", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["a persona that is no preset", { personality: "__proto__" }, { personality: "cute" }],
    ["a known persona", { personality: "custom" }, { personality: "custom" }],
    ["a prompt that is no text", { customPrompt: { x: 1 } }, { customPrompt: "" }],
    ["a theme colour of three digits", { themeColor: "#abc" }, { themeColor: "#abc" }],
    ["a theme colour of four digits", { themeColor: "#abcd" }, { themeColor: "#534AB7" }],
    ["a theme colour by name", { themeColor: "red" }, { themeColor: "#534AB7" }],
    ["a theme colour of six digits", { themeColor: "#1a2B3c" }, { themeColor: "#1a2B3c" }],
    ["a city that is an object", { city: { name: "上海" } }, { city: "北京" }],
    ["a pet name that is a number", { petName: 12345 }, { petName: "Nibbo" }],
    ["switches that are no flags", { enableWeather: "no", enablePomodoro: 1, onboardingDone: "yes" }, { enableWeather: true, enablePomodoro: false, onboardingDone: false }],
    ["switches that are flags", { enableWeather: false, enablePomodoro: true, onboardingDone: true }, { enableWeather: false, enablePomodoro: true, onboardingDone: true }],
  ])("%s", (_name, input, expected) => {
    expect(normaliseSettings(input)).toMatchObject(expected);
  });
});

describe("a stored value of this version", () => {
  const deep = (n: number) => JSON.parse("[".repeat(n) + "]".repeat(n)) as unknown;

  it("drops what is no record, so the next write can serialise the state", () => {
    const merged = merge(
      {
        todos: [deep(50_000), { id: "t", text: "留下", done: false, createdAt: 9e15 }],
        sessions: [deep(10), 5, { id: "s", title: "会话", createdAt: 1, updatedAt: 1, messages: [{ id: "m", role: "user", content: "hi", timestamp: 1e300 }] }],
        activeSessionId: "gone",
        settings: { apiKey: 12345, deepKey: deep(50_000), memoryTurns: 3 },
        pomodoro: { phase: "constructor", running: true, deepKey: deep(50_000) },
      },
      initialState(),
    );
    expect(merged.todos).toEqual([{ id: "t", text: "留下", done: false, createdAt: expect.any(Number) }]);
    expect(drawable(merged.todos[0].createdAt)).toBe(true);
    expect(merged.sessions.map((s) => s.id)).toEqual(["s"]);
    expect(merged.activeSessionId).toBe("s");
    expect(merged.messages).toBe(merged.sessions[0].messages);
    expect(drawable(merged.messages[0].timestamp)).toBe(true);
    expect(merged.settings.apiKey).toBe("");
    expect(merged.settings).not.toHaveProperty("deepKey");
    expect(merged.settings.memoryTurns).toBe(3);
    expect(merged.pomodoro).toEqual({ phase: "idle", seconds: 1500, round: 0, running: false });
    expect(() => JSON.stringify(merged)).not.toThrow();
  });

  it("keeps what the pages store as typed, where an import would tidy it", () => {
    const s = initialState().settings;
    const stored = {
      ...s,
      enabledSkills: ["todo", "webSearch"],
      mcpServers: [{ id: "m1", name: "", command: " npx ", args: "", status: "enabled" }],
      cronTasks: [{ id: "c1", name: "早报 ", schedule: "0 9 * * *", prompt: "", status: "disabled" }],
      aiProfiles: [{ ...s.aiProfiles[0], name: "工作 ", baseUrl: "http://127.0.0.1:18641/", model: "m " }],
      customSkills: [{ id: "k", name: `${"名".repeat(40)} 副本`, description: "", triggers: [], prompt: "p", permission: "none", status: "enabled", source: "manual", createdAt: 1, updatedAt: 1 }],
    };
    const merged = merge({ settings: stored }, initialState()).settings;
    expect(merged.enabledSkills).toEqual(["todo", "webSearch"]);
    expect(merged.mcpServers).toEqual(stored.mcpServers);
    expect(merged.cronTasks).toEqual(stored.cronTasks);
    expect(merged.aiProfiles[0]).toMatchObject({ name: "工作 ", baseUrl: "http://127.0.0.1:18641/", model: "m " });
    expect(merged.customSkills[0].name).toBe(stored.customSkills[0].name);
  });
});
