import { describe, expect, test } from "vitest";
import { cleanReminderText } from "./reminderText";
import { todoIntent } from "./todoIntent";

describe("cleanReminderText", () => {
  test.each([
    ["请帮我提醒我交报告", "交报告"],
    // Only request words that follow each other directly go.
    ["请 提醒我交报告", "提醒我交报告"],
    ["吃饭的时候", "吃饭"],
    ["提醒我们开会", "们开会"],
    ["提醒我喝水", "喝水"],
    // One reminder word at the end, once.
    ["喝水时提醒", "喝水时"],
    ["买3.5斤苹果", "买3 5斤苹果"],
    [" 提醒我，，交。报告. ", "交 报告"],
    ["交\u3000\n报告", "交 报告"],
    ["到时候提醒我", ""],
  ])("%j", (text, cleaned) => {
    expect(cleanReminderText(text)).toBe(cleaned);
  });
});

describe("todoIntent", () => {
  test.each([
    ["提醒我喝水", true],
    ["明天提醒一下妈妈生日", true],
    ["待办：洗衣服", true],
    ["TODO 写周报", true],
    ["ToDo: buy milk", true],
    ["帮我记一下明天开会", true],
    ["记得买牛奶", true],
    ["安排周五的会议", true],
    ["加入任务列表", true],
    ["添加任务 交报告", true],
    ["加个任务：写周报", true],
    ["记录一下今天的心情", false],
    ["今天天气怎么样", false],
    ["", false],
  ])("%j", (text, intent) => {
    expect(todoIntent(text)).toBe(intent);
  });
});
