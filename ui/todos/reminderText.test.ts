import { describe, expect, test } from "vitest";
import { cleanReminderText } from "./reminderText";
import { isQuestion, todoIntent } from "./todoIntent";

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
    // A dot inside a number, a name or a link is text; one at a word's edge still separates.
    ["买3.5斤苹果", "买3.5斤苹果"],
    ["看 https://x.example/a.html", "看 https://x.example/a.html"],
    ["升级到v1.2.3版本", "升级到v1.2.3版本"],
    ["192.168.1.1 重启", "192.168.1.1 重启"],
    ["读完.下一章", "读完 下一章"],
    ["买苹果. 香蕉", "买苹果 香蕉"],
    ["第3.章", "第3 章"],
    ["3..5", "3 5"],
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

describe("isQuestion", () => {
  test.each([
    ["明天天气怎么样", true],
    ["明天是星期几", true],
    ["下周一要上班吗", true],
    ["明天下午三点开会吗？", true],
    ["三点去哪吃饭", true],
    ["今天有点累", false],
    ["明天下午三点开会", false],
    ["慢一点", false],
  ])("%j", (text, question) => {
    expect(isQuestion(text)).toBe(question);
  });
});
