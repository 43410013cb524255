import { describe, expect, test } from "vitest";
import { desktopControlModes as storedModeIds } from "../state/defaults";
import {
  type CapabilityId,
  type DesktopAction,
  type PermissionDecision,
  type RiskLevel,
  decidePermission,
  desktopActionConfirmText,
  desktopActionDenyReply,
  desktopControlModeOf,
  desktopControlModes,
} from "./permission";

const screenSize: DesktopAction = {
  capability: "screen.read",
  risk: "low",
  title: "读取屏幕尺寸",
  description: "获取当前主屏幕的宽高，用于定位鼠标或解释界面位置。",
};

describe("decidePermission", () => {
  // [mode, capability, risk, decision]: the actions the tool router raises in every mode, then
  // the cases where the capability lists and the risk disagree, then a mode id nobody knows.
  const rows: [string, CapabilityId, RiskLevel, PermissionDecision][] = [
    ["advice", "window.control", "low", "deny"],
    ["advice", "screen.read", "medium", "deny"],
    ["advice", "screen.read", "low", "deny"],
    ["advice", "mouse.control", "low", "deny"],
    ["advice", "mouse.control", "medium", "deny"],
    ["assist", "window.control", "low", "allow"],
    ["assist", "screen.read", "medium", "confirm"],
    ["assist", "screen.read", "low", "confirm"],
    ["assist", "mouse.control", "low", "confirm"],
    ["assist", "mouse.control", "medium", "confirm"],
    ["confirm", "window.control", "low", "allow"],
    ["confirm", "screen.read", "medium", "confirm"],
    ["confirm", "screen.read", "low", "allow"],
    ["confirm", "mouse.control", "low", "allow"],
    ["confirm", "mouse.control", "medium", "confirm"],
    ["full", "window.control", "low", "allow"],
    ["full", "screen.read", "medium", "allow"],
    ["full", "screen.read", "low", "allow"],
    ["full", "mouse.control", "low", "allow"],
    ["full", "mouse.control", "medium", "allow"],
    ["full", "sensitive.action", "critical", "allow"],
    ["assist", "window.control", "high", "confirm"],
    ["assist", "terminal.run", "low", "deny"],
    ["assist", "file.write", "low", "deny"],
    ["assist", "sensitive.action", "critical", "deny"],
    ["assist", "keyboard.input", "low", "confirm"],
    ["assist", "file.read", "low", "confirm"],
    ["assist", "network.open", "low", "confirm"],
    ["confirm", "terminal.run", "low", "allow"],
    ["confirm", "window.control", "critical", "confirm"],
    ["x", "screen.read", "low", "allow"],
    ["x", "window.control", "medium", "confirm"],
    ["x", "terminal.run", "high", "confirm"],
    ["", "mouse.control", "critical", "confirm"],
  ];
  test.each(rows)("%s: %s %s → %s", (mode, capability, risk, decision) => {
    expect(decidePermission({ desktopControlMode: mode }, { ...screenSize, capability, risk })).toBe(decision);
  });
});

describe("desktopControlModeOf", () => {
  test.each([
    ["advice", "默认权限"],
    ["assist", "辅助权限"],
    ["confirm", "每次确认"],
    ["full", "完全访问权限"],
    ["x", "默认权限"],
    ["Full", "默认权限"],
    ["", "默认权限"],
  ])("%j → %s", (mode, label) => {
    expect(desktopControlModeOf(mode).label).toBe(label);
  });

  test("lists the modes the stored settings accept, in their order", () => {
    expect(desktopControlModes.map((row) => row.id)).toEqual(storedModeIds);
  });
});

describe("desktopActionConfirmText", () => {
  const withoutDetails = [
    "AI 想执行：读取屏幕尺寸",
    "",
    "获取当前主屏幕的宽高，用于定位鼠标或解释界面位置。",
    "",
    "能力：读取屏幕",
    "风险级别：low",
    "",
    "是否允许本次操作？",
  ].join("\n");

  test.each([
    ["absent", undefined],
    ["empty", []],
  ])("details %s: eight lines", (_, details) => {
    const text = desktopActionConfirmText({ ...screenSize, details });
    expect(text).toBe(withoutDetails);
    expect(text.split("\n")).toHaveLength(8);
  });

  test("details follow the risk line after an empty line", () => {
    const click: DesktopAction = {
      capability: "mouse.control",
      risk: "medium",
      title: "点击鼠标左键",
      description: "在鼠标当前位置点击一次左键。",
      details: ["目标：(100, 200)", "请确认该位置没有未保存的内容"],
    };
    expect(desktopActionConfirmText(click)).toBe(
      [
        "AI 想执行：点击鼠标左键",
        "",
        "在鼠标当前位置点击一次左键。",
        "",
        "能力：鼠标控制",
        "风险级别：medium",
        "",
        "目标：(100, 200)",
        "请确认该位置没有未保存的内容",
        "",
        "是否允许本次操作？",
      ].join("\n"),
    );
  });
});

describe("desktopActionDenyReply", () => {
  test.each([
    ["advice", "当前是「默认权限」，我不会直接操作电脑。你可以按这个方向手动操作：获取当前主屏幕的宽高，用于定位鼠标或解释界面位置。"],
    ["assist", "当前权限为「辅助权限」，不允许执行「读取屏幕尺寸」。可以到设置里调整 AI 桌面控制权限。"],
    ["confirm", "当前权限为「每次确认」，不允许执行「读取屏幕尺寸」。可以到设置里调整 AI 桌面控制权限。"],
    // An unknown mode borrows the "advice" label but keeps the refusal sentence.
    ["x", "当前权限为「默认权限」，不允许执行「读取屏幕尺寸」。可以到设置里调整 AI 桌面控制权限。"],
  ])("%s", (mode, reply) => {
    expect(desktopActionDenyReply(mode, screenSize)).toBe(reply);
  });
});
