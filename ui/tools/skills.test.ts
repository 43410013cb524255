import { describe, expect, it } from "vitest";
import type { MemoryItem, MemoryKind, PomodoroState } from "../state/types";
import { parseCoordinates } from "./coordinates";
import { githubTargetOf } from "./githubRepo";
import { formatCount, formatUpdatedDate } from "./githubReply";
import { decodeBase64Utf8, markdownTitle, stripMarkdown } from "./markdownText";
import { webSearchQueryOf } from "./networkTools";
import { classifyMemoryKind, memoryListReply, pomodoroIntent, pomodoroStatusText } from "./storeTools";

const clickVerbs = /(点击|单击|点一下)/u;
const moveVerbs = /(移动|移到|移动鼠标|把鼠标)/u;

describe("parseCoordinates", () => {
  it.each<[string, RegExp, { x: number; y: number } | undefined]>([
    ["把鼠标移到 100, 200", moveVerbs, { x: 100, y: 200 }],
    ["把鼠标移到100，200", moveVerbs, { x: 100, y: 200 }],
    ["把鼠标移到 -100，-200", moveVerbs, { x: -100, y: -200 }],
    ["把鼠标移到 100 200", moveVerbs, { x: 100, y: 200 }],
    ["点击 x=10 y=20", clickVerbs, { x: 10, y: 20 }],
    ["点击 X：-10，Y：20", clickVerbs, { x: -10, y: 20 }],
    ["点击 x=123456 y=7", clickVerbs, { x: 123456, y: 7 }],
    ["点击 (1,2) 这里", clickVerbs, { x: 1, y: 2 }],
    ["点击（100,200）", clickVerbs, { x: 100, y: 200 }],
    ["点击 (100,200)", clickVerbs, { x: 100, y: 200 }],
    ["点击到坐标 1,2345", clickVerbs, { x: 1, y: 2345 }],
    // The verb must be there.
    ["100, 200", clickVerbs, undefined],
    ["移动一下窗口", moveVerbs, undefined],
    // Thousands separators make one number.
    ["点击率从 10,000 提升到 20,000", clickVerbs, undefined],
    ["把鼠标移到100,200", moveVerbs, undefined],
    ["把鼠标移到 (100,200", moveVerbs, undefined],
    ["点击 x=10,000 y=5", clickVerbs, undefined],
    ["点击 1,234, 5", clickVerbs, undefined],
    ["点击 5, 1,234", clickVerbs, undefined],
    // A number counts only whole.
    ["点击 123456, 7", clickVerbs, undefined],
    // Both numbers on one line for the labelled form.
    ["点击 x=1\ny=2", clickVerbs, undefined],
  ])("%j", (text, verbs, point) => {
    expect(parseCoordinates(text, verbs)).toEqual(point);
  });
});

describe("webSearchQueryOf", () => {
  it.each([
    ["搜索一下 pebblo 新闻", "pebblo 新闻"],
    ["帮我联网搜索：今天的天气？", "今天的天气"],
    ["查一下关于 React 19 的资料。", "React 19 的资料"],
    ["Nibbo最新版本是多少？", "最新版本是多少"],
    ["现在几点了", "现在几点了"],
    ["搜索 a", ""],
    ["今天截图看看", ""],
    ["今天要显示待办", ""],
    ["你好呀", ""],
  ])("%j → %j", (text, query) => {
    expect(webSearchQueryOf(text)).toBe(query);
  });
});

describe("githubTargetOf", () => {
  it.each([
    ["https://github.com/octo/widgets.git 这个怎么样", "https://github.com/octo/widgets.git"],
    ["看看 HTTPS://GitHub.com/octo/widgets）", "HTTPS://GitHub.com/octo/widgets"],
    ["看看 octo/widgets 这个仓库", "octo/widgets"],
    ["帮我看看 owner/repo", "owner/repo"],
    ["帮我看看 octo/widgets", ""],
    ["开源项目 markdown editor", "markdown editor"],
    ["GitHub上的 vite 项目怎么样？", "vite"],
    ["有没有好用的 repo：tauri", "tauri"],
    ["提醒我明天交report", ""],
    ["仓库", ""],
    ["", ""],
  ])("%j → %j", (text, target) => {
    expect(githubTargetOf(text)).toBe(target);
  });
});

describe("memories", () => {
  it.each<[string, MemoryKind]>([
    ["你说话温柔一点", "personality"],
    ["Nibbo要可爱", "personality"],
    ["以后叫我小王", "relationship"],
    ["我的目标是考研", "goal"],
    ["我喜欢猫", "preference"],
    ["回答用简短的方式", "preference"],
    ["我每天七点起床", "habit"],
    ["我住在杭州", "note"],
  ])("%j is %s", (text, kind) => {
    expect(classifyMemoryKind(text)).toBe(kind);
  });

  it("lists the first twelve with their kinds", () => {
    const kinds: MemoryKind[] = ["personality", "relationship", "goal", "preference", "fact", "habit", "note"];
    const memories: MemoryItem[] = Array.from({ length: 13 }, (_, i) => ({
      id: `m${i}`,
      kind: kinds[i % kinds.length],
      content: `第${i + 1}条`,
      confidence: 1,
      createdAt: 1,
      updatedAt: 1,
    }));
    const lines = memoryListReply(memories).split("\n");
    expect(lines).toHaveLength(13);
    expect(lines.slice(0, 3)).toEqual(["我目前记住了这些：", "1. [性格] 第1条", "2. [关系] 第2条"]);
    expect(lines.slice(5, 8)).toEqual(["5. [事实] 第5条", "6. [习惯] 第6条", "7. [备注] 第7条"]);
    expect(lines[12]).toBe("12. [事实] 第12条");
    expect(memoryListReply([])).toBe("");
  });
});

describe("pomodoro", () => {
  it.each([
    ["开始番茄钟", "start"],
    ["来一个 Pomodoro", "start"],
    ["  POMODORO 暂停一下", "pause"],
    ["继续专注", "resume"],
    ["结束休息", "reset"],
    ["番茄钟进度", "status"],
    ["番茄钟", undefined],
    ["暂停音乐", undefined],
  ])("%j → %s", (text, intent) => {
    expect(pomodoroIntent(text)).toBe(intent);
  });

  it.each<[Partial<PomodoroState>, string]>([
    [{ phase: "idle", running: false, round: 3 }, "番茄钟未开始，今天已完成 3 个番茄。"],
    [{ phase: "focus", running: true, seconds: 61 }, "正在专注中，还剩约 2 分钟。"],
    [{ phase: "focus", running: false, seconds: 60 }, "专注已暂停，还剩约 1 分钟。"],
    [{ phase: "break", running: true, seconds: 300 }, "正在休息中，还剩约 5 分钟。"],
    [{ phase: "break", running: false, seconds: 1 }, "休息已暂停，还剩约 1 分钟。"],
  ])("%j", (timer, text) => {
    expect(pomodoroStatusText({ phase: "idle", seconds: 1500, round: 0, running: false, ...timer })).toBe(text);
  });
});

describe("GitHub texts", () => {
  it.each([
    [999, "999"],
    [1150, "1.1k"],
    [1250, "1.3k"],
    [9999, "10.0k"],
    [10000, "10k"],
    [12500, "13k"],
  ])("formatCount(%d) → %s", (n, text) => {
    expect(formatCount(n)).toBe(text);
  });

  it.each([
    ["", "未知"],
    [new Date(2024, 4, 3, 23, 59).toISOString(), "2024/5/3"],
    [new Date(2025, 11, 31, 0, 1).toISOString(), "2025/12/31"],
    ["not a date", "未知"],
  ])("formatUpdatedDate(%j) → %s", (text, shown) => {
    expect(formatUpdatedDate(text)).toBe(shown);
  });

  it.each([
    ["```js\nconst a = 1;\n```", ""],
    ["# Widgets\n\n> A **bold** `tool` for ~you~ | me\n\n- item_one", "Widgets A bold tool for you me item one"],
    ["![logo](a.png) see [the docs](https://x.example/a-b) now", "see the docs now"],
    ["before ```x``` middle ```y``` after", "before middle after"],
  ])("stripMarkdown(%j) → %j", (text, plain) => {
    expect(stripMarkdown(text)).toBe(plain);
  });

  it.each([
    ["intro\n# 小部件\r\nmore", "小部件"],
    ["## Sub\n# Main", "Main"],
    ["## Only a sub", ""],
    ["#NoBlank", ""],
  ])("markdownTitle(%j) → %j", (text, title) => {
    expect(markdownTitle(text)).toBe(title);
  });

  it("decodes Base64 README text with line breaks, and refuses what is not Base64", () => {
    const readme = "# 小部件\n一个好用的工具。\n";
    const b64 = Buffer.from(readme, "utf8").toString("base64");
    const wrapped = b64.replace(/.{8}/g, "$&\n");
    expect(decodeBase64Utf8(wrapped)).toBe(readme);
    expect(decodeBase64Utf8(Buffer.from([0x61, 0xff, 0x62]).toString("base64"))).toBe("a\uFFFDb");
    expect(() => decodeBase64Utf8("not*base64!")).toThrow();
  });
});
