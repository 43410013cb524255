// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../app/bridge";
import type { SkillId } from "../state/types";
import { CommandFails, todo, toolHarness, type ToolSetup } from "./testing/toolHarness";
import { needsMainDialog, routeToolRequest, type ToolResult } from "./toolRouter";

const allSkills: SkillId[] = ["todo", "pomodoro", "memory", "window", "screenshot", "desktop", "webSearch", "githubRepo"];
const without = (...off: SkillId[]) => allSkills.filter((id) => !off.includes(id));
const localTime = (month: number, day: number, hour: number, minute: number) =>
  new Date(2025, month - 1, day, hour, minute).getTime();

const fetchSpy = vi.fn(async () => {
  throw new Error("no request expected");
});

beforeEach(() => {
  // Wednesday 14 May 2025, 16:30:12 local time.
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2025, 4, 14, 16, 30, 12));
  vi.stubGlobal("fetch", fetchSpy);
  fetchSpy.mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setBridgeForTests(null);
});

interface Row {
  text: string;
  setup?: ToolSetup;
  result: ToolResult;
  commands?: Array<[string, Record<string, unknown>]>;
  actions?: unknown[][];
}

const full = { desktopControlMode: "full" as const };
const assist = { desktopControlMode: "assist" as const };
const nineTodos = [
  todo("已完成的", { done: true }),
  todo("交报告", { dueAt: localTime(5, 15, 15, 0) }),
  ...["二", "三", "四", "五", "六", "七", "八", "九"].map((n) => todo(`事项${n}`)),
];
const pomodoroResult = (reply: string): ToolResult => ({
  handled: true,
  name: "pomodoro.control",
  reply,
  openTab: "pomodoro",
  petEvent: reply,
  exp: 2,
});

const rows: Record<string, Row> = {
  "empty input": { text: "", result: { handled: false } },
  "blank input": { text: "   ", result: { handled: false } },
  "settings in advice mode: refused, not logged": {
    text: "打开设置",
    result: {
      handled: true,
      audit: "已拒绝：打开设置窗口",
      reply: "当前是「默认权限」，我不会直接操作电脑。你可以按这个方向手动操作：打开应用自己的设置窗口。",
    },
  },
  "settings in assist mode": {
    text: "打开设置",
    setup: { settings: assist },
    result: { handled: true, name: "window.open", audit: "已执行", reply: "已打开设置。" },
    commands: [["open_settings", {}]],
  },
  "a window command's failure is not the user's concern": {
    text: "打开对话窗口",
    setup: { settings: assist, replies: { open_dialog_window: new CommandFails("没有窗口") } },
    result: { handled: true, name: "window.open", audit: "已执行", reply: "已打开对话窗口。" },
    commands: [["open_dialog_window", {}]],
  },
  "the to-do panel": {
    text: "显示待办",
    setup: { settings: assist },
    result: { handled: true, name: "window.open", audit: "已执行", reply: "已打开待办面板。", openTab: "todo" },
    commands: [["open_todo_panel", {}]],
  },
  "showing to-dos without the window skill lists them": {
    text: "显示待办",
    setup: { settings: { ...assist, enabledSkills: without("window") } },
    result: { handled: true, name: "todo.list", reply: "当前没有未完成待办。", openTab: "todo" },
  },
  "listing nine open to-dos shows eight": {
    text: "列出待办",
    setup: { todos: nineTodos },
    result: {
      handled: true,
      name: "todo.list",
      reply: "当前未完成待办：\n1. 交报告（5/15 15:00）\n2. 事项二\n3. 事项三\n4. 事项四\n5. 事项五\n6. 事项六\n7. 事项七\n8. 事项八",
      openTab: "todo",
    },
  },
  "moving the mouse": {
    text: "把鼠标移到 100, 200",
    setup: { settings: full },
    result: { handled: true, name: "desktop.mouse", audit: "已执行", reply: "已移动鼠标到 x=100, y=200。" },
    commands: [["desktop_move_mouse", { x: 100, y: 200 }]],
  },
  "a full-width comma": {
    text: "把鼠标移到100，200",
    setup: { settings: full },
    result: { handled: true, name: "desktop.mouse", audit: "已执行", reply: "已移动鼠标到 x=100, y=200。" },
    commands: [["desktop_move_mouse", { x: 100, y: 200 }]],
  },
  "a labelled click": {
    text: "点击 x=10 y=20",
    setup: { settings: full },
    result: { handled: true, name: "desktop.mouse", audit: "已执行", reply: "已移动到 x=10, y=20 并单击。" },
    commands: [
      ["desktop_move_mouse", { x: 10, y: 20 }],
      ["desktop_left_click", {}],
    ],
  },
  "a click where the pointer is": {
    text: "点击这里",
    setup: { settings: full },
    result: { handled: true, name: "desktop.mouse", audit: "已执行", reply: "已在当前鼠标位置单击。" },
    commands: [["desktop_left_click", {}]],
  },
  "a point wins over 'here'": {
    text: "点击 (1,2) 这里",
    setup: { settings: full },
    result: { handled: true, name: "desktop.mouse", audit: "已执行", reply: "已移动到 x=1, y=2 并单击。" },
    commands: [
      ["desktop_move_mouse", { x: 1, y: 2 }],
      ["desktop_left_click", {}],
    ],
  },
  "a bracketed pair without blanks": {
    text: "点击 (100,200)",
    setup: { settings: full },
    result: { handled: true, name: "desktop.mouse", audit: "已执行", reply: "已移动到 x=100, y=200 并单击。" },
    commands: [
      ["desktop_move_mouse", { x: 100, y: 200 }],
      ["desktop_left_click", {}],
    ],
  },
  "a verb without numbers": {
    text: "移动一下窗口",
    setup: { settings: full },
    result: { handled: false },
  },
  "the cursor question comes before the move": {
    text: "把鼠标移到坐标 300, 400",
    setup: { settings: full, replies: { desktop_get_cursor_position: { x: 12, y: -34 } } },
    result: { handled: true, name: "desktop.screen", audit: "已执行", reply: "当前鼠标位置是 x=12, y=-34。" },
    commands: [["desktop_get_cursor_position", {}]],
  },
  "thousands are no coordinates": {
    text: "点击率从 10,000 提升到 20,000",
    setup: { settings: full },
    result: { handled: false },
  },
  "six digits are no coordinate": {
    text: "点击 123456, 7",
    setup: { settings: full },
    result: { handled: false },
  },
  "an ASCII comma without blanks joins the digits": {
    text: "把鼠标移到100,200",
    setup: { settings: full },
    result: { handled: false },
  },
  "a coordinate too large for the command": {
    text: "点击 x=99999999999 y=1",
    setup: { settings: full },
    result: {
      handled: true,
      name: "desktop.mouse",
      audit: "执行失败",
      reply: "鼠标点击失败：invalid args `x` for command `desktop_move_mouse`: out of range",
    },
    commands: [["desktop_move_mouse", { x: 99999999999, y: 1 }]],
  },
  "a failing cursor read": {
    text: "鼠标在哪",
    setup: { settings: full, replies: { desktop_get_cursor_position: new CommandFails("获取鼠标位置失败") } },
    result: { handled: true, name: "desktop.screen", audit: "执行失败", reply: "读取鼠标位置失败：获取鼠标位置失败" },
    commands: [["desktop_get_cursor_position", {}]],
  },
  "a failing click after the move": {
    text: "点击 5, 6",
    setup: { settings: full, replies: { desktop_left_click: new CommandFails("鼠标点击失败") } },
    result: { handled: true, name: "desktop.mouse", audit: "执行失败", reply: "鼠标点击失败：鼠标点击失败" },
    commands: [
      ["desktop_move_mouse", { x: 5, y: 6 }],
      ["desktop_left_click", {}],
    ],
  },
  "the screen size, allowed": {
    text: "屏幕多大",
    setup: { settings: assist, confirm: true, replies: { desktop_get_screen_size: { width: 1920, height: 1080 } } },
    result: { handled: true, name: "desktop.screen", audit: "已执行", reply: "当前屏幕尺寸是 1920 × 1080。" },
    commands: [["desktop_get_screen_size", {}]],
  },
  "the screen size, declined": {
    text: "屏幕多大",
    setup: { settings: assist, confirm: false },
    result: { handled: true, audit: "用户取消：读取屏幕尺寸", reply: "已取消：读取屏幕尺寸" },
  },
  "the screen size, nobody to ask": {
    text: "屏幕多大",
    setup: { settings: assist },
    result: { handled: true, audit: "用户取消：读取屏幕尺寸", reply: "已取消：读取屏幕尺寸" },
  },
  "a screenshot": {
    text: "截图分析一下",
    setup: { settings: full },
    result: { handled: true, name: "screenshot.capture", audit: "已执行", reply: "已启动截图，选好区域后我会继续分析。" },
    commands: [["trigger_screenshot", {}]],
  },
  "a screenshot that does not start": {
    text: "截图分析一下",
    setup: { settings: full, replies: { trigger_screenshot: new CommandFails("x") } },
    result: { handled: true, name: "screenshot.capture", audit: "执行失败", reply: "截图启动失败：x" },
    commands: [["trigger_screenshot", {}]],
  },
  "'report' asks for no repository": {
    text: "提醒我明天交report",
    result: {
      handled: true,
      name: "todo.add",
      reply: "好，已添加待办：「交report」",
      openTab: "todo",
      petEvent: "收到，待办已经记好啦",
      exp: 4,
    },
    actions: [["addTodo", "交report", undefined]],
  },
  "a reminder with 'today' and no search service": {
    text: "今天下午三点提醒我开会",
    result: {
      handled: true,
      name: "todo.add",
      reply: "好，已添加待办：「开会」，提醒时间：5/15 15:00",
      openTab: "todo",
      petEvent: "收到，待办已经记好啦",
      exp: 4,
    },
    actions: [["addTodo", "开会", localTime(5, 15, 15, 0)]],
  },
  "a search word without a search service goes to the AI": { text: "现在几点了", result: { handled: false } },
  "next Monday": {
    text: "下周一9点开会",
    result: {
      handled: true,
      name: "todo.add",
      reply: "好，已添加待办：「开会」，提醒时间：5/19 09:00",
      openTab: "todo",
      petEvent: "收到，待办已经记好啦",
      exp: 4,
    },
    actions: [["addTodo", "开会", localTime(5, 19, 9, 0)]],
  },
  "remembering": {
    text: "记住我喜欢猫",
    result: { handled: true, name: "memory.add", reply: "我记住了：我喜欢猫", petEvent: "新的长期记忆已保存", exp: 2 },
    actions: [["addMemory", "我喜欢猫", "preference", 1]],
  },
  "a question about memory": { text: "记住了吗", result: { handled: false } },
  "no memories yet": {
    text: "你记得什么",
    result: { handled: true, name: "memory.list", reply: "目前还没有长期记忆。" },
  },
  "cancelling the pomodoro": {
    text: "取消番茄钟",
    result: pomodoroResult("好，番茄钟已重置。"),
    actions: [["resetPomodoro"]],
  },
  "time left": {
    text: "番茄钟还剩多久",
    setup: { pomodoro: { phase: "focus", running: true, seconds: 61 } },
    result: pomodoroResult("正在专注中，还剩约 2 分钟。"),
  },
  "pausing an idle timer": { text: "暂停番茄钟", result: pomodoroResult("番茄钟还没有开始哦。") },
  "resuming a paused timer toggles it": {
    text: "继续番茄钟",
    setup: { pomodoro: { phase: "break", running: false, seconds: 120 } },
    result: pomodoroResult("好，继续刚才的番茄钟。"),
    actions: [["pausePomodoro"]],
  },
  "resuming an idle timer starts one": {
    text: "继续专注",
    result: pomodoroResult("好，已开始新的 25 分钟专注。"),
    actions: [["startPomodoro"]],
  },
  "a skill that is off": {
    text: "记住我喜欢猫",
    setup: { settings: { enabledSkills: without("memory") } },
    result: { handled: false },
  },
};

describe("routeToolRequest", () => {
  it.each(Object.entries(rows))("%s", async (_name, row) => {
    const h = toolHarness(row.setup);
    expect(await routeToolRequest(row.text, h.context)).toEqual(row.result);
    expect(h.commands).toEqual(row.commands ?? []);
    expect(h.actions).toEqual(row.actions ?? []);
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it("asks before reading the screen size in assist mode", async () => {
    const h = toolHarness({ settings: assist, confirm: true, replies: { desktop_get_screen_size: { width: 1, height: 1 } } });
    await routeToolRequest("屏幕多大", h.context);
    const [[question, action]] = h.questions;
    const lines = question.split("\n");
    expect([lines.length, lines[0], lines.at(-1)]).toEqual([8, "AI 想执行：读取屏幕尺寸", "是否允许本次操作？"]);
    expect(action).toMatchObject({ capability: "screen.read", risk: "low" });
  });

  it("warns before a click at a point", async () => {
    const h = toolHarness({ settings: { desktopControlMode: "confirm" }, confirm: false });
    await routeToolRequest("点击 (1,2) 这里", h.context);
    expect(h.questions[0][1]).toEqual({
      capability: "mouse.control",
      risk: "medium",
      title: "移动并点击 (1, 2)",
      description: "把鼠标移动到 x=1, y=2，然后执行一次左键单击。",
      details: ["请确认目标位置不是删除、支付、发送消息或其他敏感按钮。"],
    });
    expect(h.commands).toEqual([]);
  });
});

describe("the to-do skill and small talk", () => {
  // Search words ("今天") reach no service here: the custom provider offers none.
  const custom = { aiProvider: "custom" as const, baseUrl: "http://127.0.0.1:9/v1" };

  it.each(["今天有点累", "明天天气怎么样", "今天好开心", "明天是星期几", "下周一要上班吗", "慢一点", "明天下午三点开会吗"])(
    "%s reaches the AI",
    async (text) => {
      const h = toolHarness({ settings: custom });
      expect(await routeToolRequest(text, h.context)).toEqual({ handled: false });
      expect(h.actions).toEqual([]);
    },
  );

  it.each([
    ["明天下午三点提醒我开会", "开会", localTime(5, 15, 15, 0)],
    ["5分钟后提醒我喝水", "喝水", new Date(2025, 4, 14, 16, 35, 12).getTime()],
    ["明天提醒我交报告", "交报告", undefined],
    ["明天下午三点开会", "开会", localTime(5, 15, 15, 0)],
    ["记得今晚8点看书", "看书", localTime(5, 14, 20, 0)],
  ])("%s adds a to-do", async (text, todoText, dueAt) => {
    const h = toolHarness({ settings: custom });
    const result = await routeToolRequest(text, h.context);
    expect(result).toMatchObject({ handled: true, name: "todo.add", openTab: "todo", exp: 4 });
    expect(h.actions).toEqual([["addTodo", todoText, dueAt]]);
  });
});

describe("needsMainDialog", () => {
  it.each([
    ["", false],
    ["   ", false],
    ["截图分析一下", true],
    ["屏幕上这个报错帮我看看", true],
    ["帮我看看屏幕上这个报错", false],
    ["屏幕多大", true],
    ["显示器分辨率是多少", true],
    ["鼠标在哪", true],
    ["光标坐标", true],
    ["点击这里", true],
    ["把鼠标移到 100, 200", true],
    ["移动一下窗口", true],
    // The two parts of a pattern must stand on one line.
    ["截图\n分析", false],
    ["屏幕\n多大", false],
    ["今天下午三点提醒我开会", false],
    ["打开设置", false],
    ["分析一下截图", false],
  ])("%j → %s", (text, expected) => {
    expect(needsMainDialog(text)).toBe(expected);
  });
});
