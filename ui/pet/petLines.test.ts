import { describe, expect, it } from "vitest";
import { copyDefaultSettings, makePetStats, makePomodoro } from "../state/factories";
import type { MemoryItem, TodoItem } from "../state/types";
import {
  dueInText,
  localDateTimeText,
  moodAtMount,
  petClickPrompt,
  petLineSettings,
  petStateOf,
  sanitisePetLine,
  type PetStateInput,
} from "./petLines";
import { moodEmoji } from "./PetSprite";
import { normaliseSkinSet, pickSkinImage, type SkinImage } from "./skins";

const calm: PetStateInput = { loading: false, pomodoroRunning: false, alert: false, clicked: false, mood: 60, hour: 12 };

describe("petStateOf", () => {
  it.each<[string, Partial<PetStateInput>, string]>([
    ["right after a click", { clicked: true, alert: true, mood: 90 }, "alert"],
    ["a click while the pomodoro runs", { clicked: true, alert: true, pomodoroRunning: true }, "busy"],
    ["a reply being produced", { loading: true }, "busy"],
    ["mood 90 with no line for 5.2 s", { mood: 90 }, "happy"],
    ["clicked, alert over", { clicked: true, mood: 20 }, "happy"],
    ["mood 30 at noon", { mood: 30 }, "sleepy"],
    ["mood 50 at 23:00", { mood: 50, hour: 23 }, "sleepy"],
    ["mood 50 at 05:00", { mood: 50, hour: 5 }, "sleepy"],
    ["mood 50 at 22:59", { mood: 50, hour: 22 }, "default"],
    ["mood 50 at 06:00", { mood: 50, hour: 6 }, "default"],
  ])("%s", (_, change, state) => {
    expect(petStateOf({ ...calm, ...change })).toBe(state);
  });
});

describe("moodAtMount", () => {
  it.each<[number, number, number | null]>([
    [23, 25, 20],
    [23, 10, 20],
    [5, 50, 42],
    [10, 98, 100],
    [18, 50, 55],
    [20, 50, null],
    [6, 50, null],
  ])("at %i:30 mood %i becomes %s", (hour, mood, after) => {
    expect(moodAtMount(mood, hour)).toBe(after);
  });
});

describe("sanitisePetLine", () => {
  it.each([
    ["“今天也要加油”", "今天也要加油"],
    ["「一起休息吧」", "一起休息吧"],
    ["\"'ok'\"", "ok"],
    ["“”「」", ""],
    ["中间的“引号”留着", "中间的“引号”留着"],
    ["早上\u3000\u3000好\n\n呀", "早上 好 呀"],
    ["一".repeat(60), "一".repeat(48)],
    ["a".repeat(47) + "😀" + "尾", "a".repeat(47) + "😀"],
    ["a".repeat(48) + "😀", "a".repeat(48)],
    ["a".repeat(47) + "👍🏽", "a".repeat(47)],
  ])("%j → %j", (text, line) => {
    expect(sanitisePetLine(text)).toBe(line);
  });
});

describe("dueInText", () => {
  const now = new Date(2025, 0, 2, 4, 3).getTime();
  it.each([
    [30_000, "1 分钟后"],
    [10 * 60_000, "10 分钟后"],
    [89 * 60_000, "1 小时后"],
    [90 * 60_000, "2 小时后"],
    [3 * 24 * 3_600_000, "1/5 04:03"],
  ])("%i ms ahead → %s", (ahead, text) => {
    expect(dueInText(now + ahead, now)).toBe(text);
  });
});

it("writes the current time in the zh-CN form", () => {
  expect(localDateTimeText(new Date(2025, 0, 5, 4, 3, 7).getTime())).toBe("2025/1/5 04:03:07");
});

it.each([
  [86, "🥰"],
  [61, "😄"],
  [31, "😊"],
  [30, "😴"],
])("mood %i draws %s", (mood, emoji) => {
  expect(moodEmoji(mood)).toBe(emoji);
});

describe("skin sets", () => {
  const image = (fileName: string): SkinImage => ({ type: "static", src: `data:image/png;base64,${fileName}`, frames: [], frameInterval: 100, fileName });

  const sequence = (frames: string[], frameInterval = 120): SkinImage => ({ type: "sequence", frames, frameInterval, fileName: "x" });

  it.each<[string, unknown, unknown]>([
    ["a legacy bare image", { type: "static", src: "data:x", fileName: "a.png" }, { version: 2, states: { default: { type: "static", src: "data:x", frames: [], frameInterval: 100, fileName: "a.png" } } }],
    ["a current set", { version: 2, states: { busy: image("b.png") } }, { version: 2, states: { busy: image("b.png") } }],
    ["null", null, null],
    ["a text", "a.png", null],
    ["a list", [image("a.png")], null],
    ["an image without a name", { type: "static", fileName: "" }, null],
    ["a legacy image without a picture", { type: "static", fileName: "a.png" }, null],
    ["a newer version", { version: 3, states: {} }, null],
  ])("normalises %s", (_, value, set) => {
    expect(normaliseSkinSet(value)).toEqual(set);
  });

  // Each of these once emptied the pet window and the settings window that drew it.
  it.each<[string, unknown, SkinImage | undefined]>([
    ["a sequence without frames", { type: "sequence", fileName: "x" }, undefined],
    ["a sequence with an empty frame list", { type: "sequence", frames: [], frameInterval: 120, fileName: "x" }, undefined],
    ["a sequence whose frames are not a list", { type: "sequence", frames: "data:a", fileName: "x" }, undefined],
    ["an empty object", {}, undefined],
    ["a number", 5, undefined],
    ["null", null, undefined],
    ["a list", ["data:a"], undefined],
    ["a still image without a picture", { type: "static", frames: [], frameInterval: 100, fileName: "a.png" }, undefined],
    ["a GIF whose picture is not a text", { type: "gif", src: 7, fileName: "a.gif" }, undefined],
    ["frames among other values", { type: "sequence", frames: ["data:a", 3, null, "", "data:b"], frameInterval: 120, fileName: "x" }, sequence(["data:a", "data:b"])],
    ["an unknown type with frames", { type: "flipbook", frames: ["data:a"], frameInterval: 200, fileName: "x" }, sequence(["data:a"], 200)],
    // An interval of 0 would step the frames as fast as the page can paint.
    ["an interval of 0", { type: "sequence", frames: ["data:a", "data:b"], frameInterval: 0, fileName: "x" }, sequence(["data:a", "data:b"], 50)],
    ["an interval of a day", { type: "sequence", frames: ["data:a", "data:b"], frameInterval: 86_400_000, fileName: "x" }, sequence(["data:a", "data:b"], 500)],
    ["an interval that is a text", { type: "sequence", frames: ["data:a", "data:b"], frameInterval: "fast", fileName: "x" }, sequence(["data:a", "data:b"])],
    ["a name that is not a text", { type: "static", src: "data:a", frames: [], frameInterval: 100, fileName: { a: 1 } }, { ...image("a.png"), src: "data:a", fileName: "" }],
  ])("reads a stored state that is %s as what the views can draw", (_, entry, drawn) => {
    const set = normaliseSkinSet({ version: 2, states: { default: entry, happy: image("h.png") } });
    expect(set?.states.default).toEqual(drawn);
    expect(set?.states.happy).toEqual(image("h.png"));
  });

  it("keeps only the five states, also against a stored __proto__ key", () => {
    const stored = JSON.parse(`{"version":2,"states":{"__proto__":${JSON.stringify(image("p.png"))},"sleepy":${JSON.stringify(image("s.png"))},"dancing":${JSON.stringify(image("d.png"))}}}`);
    const set = normaliseSkinSet(stored);
    expect(set).toEqual({ version: 2, states: { sleepy: image("s.png") } });
    expect(Object.getPrototypeOf(set!.states)).toBe(Object.prototype);
  });

  it("falls back to the default image for a state without its own", () => {
    const set = { version: 2 as const, states: { default: image("d.png"), sleepy: image("s.png") } };
    expect(pickSkinImage(set, "happy")?.fileName).toBe("d.png");
    expect(pickSkinImage(set, "sleepy")?.fileName).toBe("s.png");
    expect(pickSkinImage({ version: 2, states: { sleepy: image("s.png") } }, "happy")).toBeNull();
    expect(pickSkinImage(null, "default")).toBeNull();
  });
});

describe("petClickPrompt", () => {
  const now = new Date(2025, 0, 5, 14, 3, 7).getTime();
  const base = {
    todos: [] as TodoItem[],
    petStats: { ...makePetStats(), mood: 80, affection: 50, level: 1 },
    settings: { ...copyDefaultSettings(), petName: "", city: "" },
    pomodoro: makePomodoro(),
    memories: [] as MemoryItem[],
  };

  it("reads as a golden text with nothing to tell", () => {
    expect(petClickPrompt(base, now)).toBe(
      [
        "你是Pebblo「Nibbo」，正在被用户点击互动。",
        "请生成一句会显示在Pebblo气泡里的中文短句。",
        "要求：自然、亲近、像Pebblo主动说话；不要解释；不要 Markdown；不要超过 28 个汉字；不要提到你是 AI。",
        "Pebblo人设与关系记忆：",
        "无",
        "",
        "用户设定风格：cute",
        "当前时间：2025/1/5 14:03:07",
        "所在地设置：未设置",
        "心情：80/100，好感度：50/100，等级：Lv.1",
        "待办：未完成 0 个，过期 0 个，即将到期：无",
        "番茄钟：idle / 暂停 / 剩余 25 分钟",
      ].join("\n"),
    );
  });

  it("tells the to-dos, the six first relation memories and the running timer", () => {
    const memory = (n: number, kind: MemoryItem["kind"]): MemoryItem => ({ id: `m${n}`, kind, content: `记忆${n}`, confidence: 0.5, createdAt: n, updatedAt: n });
    const todo = (text: string, dueAt: number | undefined, done = false): TodoItem => ({ id: text, text, done, dueAt, createdAt: 0 });
    const prompt = petClickPrompt(
      {
        ...base,
        settings: { ...base.settings, petName: "团子", city: "杭州", personality: "gentle" },
        todos: [todo("交报告", now - 60_000), todo("买菜", now + 2 * 3_600_000), todo("更晚", now + 5 * 3_600_000), todo("已做", now - 1, true), todo("无期限", undefined)],
        memories: [memory(1, "fact"), ...[2, 3, 4, 5, 6, 7, 8].map((n) => memory(n, n % 2 ? "personality" : "relationship"))],
        pomodoro: { phase: "focus", seconds: 61, round: 2, running: true },
      },
      now,
    );
    const lines = prompt.split("\n");
    expect(lines[0]).toBe("你是Pebblo「团子」，正在被用户点击互动。");
    expect(lines.slice(3, 10)).toEqual(["Pebblo人设与关系记忆：", "- 记忆2", "- 记忆3", "- 记忆4", "- 记忆5", "- 记忆6", "- 记忆7"]);
    expect(prompt).toContain("\n用户设定风格：gentle\n当前时间：2025/1/5 14:03:07\n所在地设置：杭州\n");
    expect(prompt.endsWith("\n待办：未完成 4 个，过期 1 个，即将到期：买菜，2 小时后\n番茄钟：focus / 运行中 / 剩余 2 分钟")).toBe(true);
  });

  it.each([
    [8192, 80],
    [50, 50],
  ])("asks with maxTokens %i as %i, whole", (maxTokens, sent) => {
    const settings = petLineSettings({ ...copyDefaultSettings(), maxTokens, streamOutput: true });
    expect([settings.maxTokens, settings.streamOutput]).toEqual([sent, false]);
  });
});
