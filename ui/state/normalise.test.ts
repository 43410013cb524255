import { describe, expect, it } from "vitest";
import { defaultSettings } from "./defaults";
import {
  normaliseAgentLogs,
  normaliseMemories,
  normaliseMessage,
  normaliseSessions,
  normaliseTodos,
} from "./normaliseRecords";
import {
  normaliseCronTasks,
  normaliseCustomSkills,
  normaliseEnabledSkills,
  normaliseMcpServers,
  normaliseSettings,
} from "./normaliseSettings";
import { normaliseProfile } from "./profiles";

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("normaliseSettings", () => {
  it.each([undefined, null, 42, "x", [1, 2]])("of %j equals the defaults", (value) => {
    expect(normaliseSettings(value)).toEqual(defaultSettings);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["turns become a budget", { memoryTurns: 20 }, { contextTokenBudget: 8000, memoryTurns: 20 }],
    ["one turn is the floor", { memoryTurns: 1 }, { contextTokenBudget: 500 }],
    ["a budget wins over turns", { memoryTurns: 20, contextTokenBudget: 300000 }, { contextTokenBudget: 128000 }],
    ["a text budget is no budget", { contextTokenBudget: "9000" }, { contextTokenBudget: 4000 }],
    ["max tokens has a floor", { maxTokens: 4096 }, { maxTokens: 8192 }],
    ["larger max tokens stay", { maxTokens: 16000 }, { maxTokens: 16000 }],
    ["a text temperature falls back", { temperature: "0.2" }, { temperature: 0.7 }],
    ["zero temperature stays", { temperature: 0 }, { temperature: 0 }],
    ["non-flag switches fall back", { streamOutput: "no", alwaysOnTop: 0 }, { streamOutput: true, alwaysOnTop: true }],
    ["a text pet size falls back", { petSize: "120", opacity: null }, { petSize: 100, opacity: 85 }],
    ["unknown provider", { aiProvider: "claude" }, { aiProvider: "anthropic" }],
    ["unknown api mode", { aiApiMode: "stream" }, { aiApiMode: "auto" }],
    ["unknown control mode", { desktopControlMode: "god" }, { desktopControlMode: "advice" }],
    ["known control mode", { desktopControlMode: "full" }, { desktopControlMode: "full" }],
    ["base url is trimmed of slashes", { baseUrl: "  https://api.example.com/v1/// " }, { baseUrl: "https://api.example.com/v1" }],
    ["non-text base url", { baseUrl: 5 }, { baseUrl: "" }],
    ["model is trimmed and may be empty", { model: "   " }, { model: "" }],
    ["non-text model", { model: 3 }, { model: "claude-haiku-4-5-20251001" }],
    ["favourites keep non-blank texts untrimmed", { favoriteModels: [" a ", "", 3, "b", "b"] }, { favoriteModels: [" a ", "b", "b"] }],
    ["unknown keys stay whatever they are", { extra: { x: 1 }, memoryTurns: "many" }, { extra: { x: 1 }, memoryTurns: "many" }],
  ])("%s", (_name, input, expected) => {
    expect(normaliseSettings(input)).toMatchObject(expected);
  });

  it("builds one profile from flat fields when there is no list", () => {
    const s = normaliseSettings({ aiProvider: "openai", apiKey: "sk-1", model: "gpt-4o", baseUrl: "https://x/" });
    expect(s.aiProfiles).toEqual([
      {
        id: "default-ai-profile",
        name: "默认 AI 配置",
        aiProvider: "openai",
        apiKey: "sk-1",
        baseUrl: "https://x",
        model: "gpt-4o",
        favoriteModels: ["claude-haiku-4-5-20251001", "gpt-4o-mini"],
        aiApiMode: "auto",
      },
    ]);
    expect(s.activeAiProfileId).toBe("default-ai-profile");
    expect(s.apiKey).toBe("sk-1");
  });

  it("reads profile lists entry by entry with the flat fields as fallback", () => {
    const s = normaliseSettings({
      aiProvider: "deepseek",
      apiKey: "flat-key",
      aiProfiles: [
        null,
        { id: "p1", name: "  工作 ", aiProvider: "ollama", model: " llama3 ", aiApiMode: "chat" },
        "junk",
        { id: "", name: " ", aiProvider: "nope", apiKey: "own", favoriteModels: "x" },
      ],
      activeAiProfileId: "missing",
    });
    expect(s.aiProfiles).toHaveLength(3);
    const [first, junk, blank] = s.aiProfiles;
    expect(first).toEqual({
      id: "p1",
      name: "工作",
      aiProvider: "ollama",
      apiKey: "flat-key",
      baseUrl: "",
      model: "llama3",
      favoriteModels: ["claude-haiku-4-5-20251001", "gpt-4o-mini"],
      aiApiMode: "chat",
    });
    expect(junk.id).toMatch(uuid);
    expect(junk).toMatchObject({ name: "默认 AI 配置", aiProvider: "deepseek", apiKey: "flat-key" });
    expect(blank.id).toMatch(uuid);
    expect(blank).toMatchObject({ name: "默认 AI 配置", aiProvider: "deepseek", apiKey: "own" });
    // The active id named nothing: the first profile is active and mirrored flat.
    expect(s).toMatchObject({ activeAiProfileId: "p1", aiProvider: "ollama", model: "llama3", aiApiMode: "chat", apiKey: "flat-key" });
  });

  it("an empty or all-null profile list gives the fallback profile", () => {
    for (const aiProfiles of [[], [null, null]]) {
      const s = normaliseSettings({ aiProfiles, aiProvider: "gemini" });
      expect(s.aiProfiles.map((p) => [p.id, p.name, p.aiProvider])).toEqual([["default-ai-profile", "默认 AI 配置", "gemini"]]);
    }
  });

  it("keeps the input untouched", () => {
    const input = { aiProfiles: [{ id: "a", favoriteModels: ["m"] }], favoriteModels: ["f"] };
    const copy = structuredClone(input);
    const s = normaliseSettings(input);
    s.aiProfiles[0].favoriteModels.push("changed");
    s.favoriteModels.push("changed");
    expect(input).toEqual(copy);
  });
});

describe("normaliseProfile", () => {
  it("takes the fallback's fields for what fails its test", () => {
    const fallback = normaliseProfile({ id: "f", name: "F", aiProvider: "custom", apiKey: "k", baseUrl: "u", model: "m", favoriteModels: ["a"], aiApiMode: "responses" });
    expect(normaliseProfile({ id: 5, apiKey: null, baseUrl: 1, model: null }, fallback)).toMatchObject({
      name: "F",
      aiProvider: "custom",
      apiKey: "k",
      baseUrl: "u",
      model: "m",
      favoriteModels: ["a"],
      aiApiMode: "responses",
    });
  });
});

describe("normaliseEnabledSkills", () => {
  it.each<[unknown, string[]]>([
    [undefined, ["todo", "pomodoro", "memory", "window", "screenshot", "desktop", "webSearch", "githubRepo"]],
    [[], []],
    [["webSearch", "todo", "todo", "browser"], ["webSearch", "todo", "githubRepo"]],
    [["githubRepo", "webSearch"], ["githubRepo", "webSearch"]],
    [[null, 3, "memory"], ["memory"]],
  ])("%j gives %j", (value, skills) => {
    expect(normaliseEnabledSkills(value)).toEqual(skills);
  });
});

describe("import normalisers", () => {
  it("a message needs a role and a text content; invalid images leave no key", () => {
    expect(normaliseMessage(null)).toBeUndefined();
    expect(normaliseMessage({ role: "system", content: "x" })).toBeUndefined();
    expect(normaliseMessage({ role: "user", content: 5 })).toBeUndefined();
    const m = normaliseMessage({
      id: "",
      role: "assistant",
      content: "hi",
      timestamp: "yesterday",
      attachments: [null, { type: "file", dataUrl: "d", mimeType: "m" }, { type: "image", dataUrl: 1, mimeType: "m" }],
    });
    expect(m).toEqual({ id: "", role: "assistant", content: "hi", timestamp: expect.any(Number) });
    expect(Object.keys(m!)).not.toContain("attachments");
  });

  it("keeps valid images and their names", () => {
    const m = normaliseMessage({
      id: "m",
      role: "user",
      content: "看图",
      timestamp: 5,
      attachments: [{ type: "image", dataUrl: "data:image/png;base64,AA", mimeType: "image/png", name: 3 }, { id: "a", type: "image", name: "s.png", dataUrl: "d", mimeType: "image/png" }],
    });
    expect(m!.attachments).toEqual([
      { id: expect.stringMatching(uuid), type: "image", dataUrl: "data:image/png;base64,AA", mimeType: "image/png" },
      { id: "a", type: "image", name: "s.png", dataUrl: "d", mimeType: "image/png" },
    ]);
  });

  it("to-dos: null dropped, text required, truthy done, times only as numbers", () => {
    const todos = normaliseTodos([null, { text: 1 }, { id: "t", text: "a", done: "yes", dueAt: "9", createdAt: 7, notifiedAt: 8 }, { text: "b", done: 0 }]);
    expect(todos).toEqual([
      { id: "t", text: "a", done: true, createdAt: 7, notifiedAt: 8 },
      { id: expect.stringMatching(uuid), text: "b", done: false, createdAt: expect.any(Number) },
    ]);
    expect(normaliseTodos({ text: "not a list" })).toEqual([]);
  });

  it("memories: 81 keep the newest 80, sorted newest first, ties in input order", () => {
    const input = Array.from({ length: 81 }, (_, i) => ({ id: `m${i}`, content: `记忆 ${i}`, updatedAt: i, createdAt: i }));
    const memories = normaliseMemories(input);
    expect(memories).toHaveLength(80);
    expect(memories[0].id).toBe("m80");
    expect(memories[79].id).toBe("m1");
    const ties = normaliseMemories([{ id: "a", content: "x", updatedAt: 1 }, { id: "b", content: "y", updatedAt: 1 }]);
    expect(ties.map((m) => m.id)).toEqual(["a", "b"]);
  });

  it("memories: blank content dropped, content trimmed, kind and confidence checked", () => {
    expect(normaliseMemories([null, { content: "  " }, { content: " 喜欢猫 ", kind: "mood", confidence: 3, updatedAt: 1, createdAt: 1, id: "m" }])).toEqual([
      { id: "m", kind: "note", content: "喜欢猫", confidence: 1, createdAt: 1, updatedAt: 1 },
    ]);
    expect(normaliseMemories([{ content: "x", confidence: "0.3", kind: "habit" }])[0]).toMatchObject({ kind: "habit", confidence: 0.8 });
  });

  it("agent logs: tool name and status required, source defaults to dialog, newest first", () => {
    const logs = normaliseAgentLogs([
      { toolName: "a", status: "ok", timestamp: 1, source: "speech" },
      { toolName: "b", timestamp: 2 },
      { toolName: "c", status: "ok", timestamp: 3, source: "pet", summary: 4 },
    ]);
    expect(logs.map((l) => [l.toolName, l.source, l.summary])).toEqual([["c", "dialog", ""], ["a", "speech", ""]]);
  });

  it("sessions: titles from the first message untouched, fallback session for nothing usable", () => {
    const [s] = normaliseSessions([null, { title: "", messages: [{ role: "user", content: "  第一条  消息的内容很长很长很长很长", timestamp: 9 }], createdAt: 1 }], []);
    expect(s.title).toBe("  第一条  消息的内容很长很长");
    expect(s.updatedAt).toBe(9);
    const [empty] = normaliseSessions([{ messages: "x", createdAt: 4 }], []);
    expect(empty).toMatchObject({ title: "导入会话", messages: [], createdAt: 4, updatedAt: 4 });

    const loose = [{ id: "m", role: "user" as const, content: "hi", timestamp: 11 }];
    for (const value of [undefined, [], [null], {}]) {
      const sessions = normaliseSessions(value, loose);
      expect(sessions).toHaveLength(1);
      expect(sessions[0]).toMatchObject({ title: "导入会话", messages: loose, updatedAt: 11 });
    }
  });

  it("custom skills: required fields, cuts and defaults", () => {
    const now = Date.now();
    const [skill, ...rest] = normaliseCustomSkills([
      null,
      { name: "x", prompt: " " },
      {
        id: "",
        name: ` ${"名".repeat(50)} `,
        description: "d".repeat(200),
        triggers: [" a ", "", 1, ...Array.from({ length: 14 }, (_, i) => `t${i}`)],
        prompt: "p".repeat(4100),
        permission: "root",
        status: "off",
        source: "ftp",
        sourceUrl: ` ${"u".repeat(600)} `,
      },
    ]);
    expect(rest).toEqual([]);
    expect(skill.id).toMatch(uuid);
    expect(skill.name).toBe("名".repeat(40));
    expect(skill.description).toHaveLength(160);
    expect(skill.triggers).toEqual(["a", ...Array.from({ length: 11 }, (_, i) => `t${i}`)]);
    expect(skill.prompt).toHaveLength(4000);
    expect(skill.sourceUrl).toHaveLength(500);
    expect(skill).toMatchObject({ permission: "none", status: "enabled", source: "manual" });
    expect(skill.createdAt).toBeGreaterThanOrEqual(now);
    expect(normaliseCustomSkills([{ name: "n", prompt: "p", status: "disabled", permission: "network", source: "github" }])[0]).not.toHaveProperty("sourceUrl");
    expect(normaliseCustomSkills(Array.from({ length: 61 }, (_, i) => ({ name: `s${i}`, prompt: "p" })))).toHaveLength(60);
  });

  it("MCP servers and cron tasks default to disabled and are capped", () => {
    expect(normaliseMcpServers([{ name: " fs ", command: " npx ", args: 3, status: "on" }, { name: "" }])).toEqual([
      { id: expect.stringMatching(uuid), name: "fs", command: "npx", args: "", status: "disabled" },
    ]);
    expect(normaliseMcpServers(Array.from({ length: 21 }, (_, i) => ({ name: `m${i}` })))).toHaveLength(20);
    expect(normaliseCronTasks([{ id: "c", name: "早报", schedule: " 0 9 * * * ", status: "enabled" }])).toEqual([
      { id: "c", name: "早报", schedule: "0 9 * * *", prompt: "", status: "enabled" },
    ]);
    expect(normaliseCronTasks(Array.from({ length: 51 }, (_, i) => ({ name: `c${i}` })))).toHaveLength(50);
  });
});
