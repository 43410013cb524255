import { describe, expect, it } from "vitest";
import { needsMainDialog } from "./toolRouter";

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
