// What the built-in tools may do on the desktop, decided from the user's chosen mode alone.
// Pure data and pure functions: the tool router applies the decision, the dialog asks the
// question, the settings page and the dialog toolbar list the modes.
import type { DesktopControlMode } from "../state/types";

export type CapabilityId =
  | "screen.read"
  | "mouse.control"
  | "keyboard.input"
  | "window.control"
  | "file.read"
  | "file.write"
  | "terminal.run"
  | "network.open"
  | "sensitive.action";

export type RiskLevel = "low" | "medium" | "high" | "critical";

export type PermissionDecision = "allow" | "deny" | "confirm";

/** One desktop action a tool is about to carry out, as the policy and the question see it. */
export interface DesktopAction {
  capability: CapabilityId;
  risk: RiskLevel;
  /** Short name, used in the question and in refusals ("打开设置窗口"). */
  title: string;
  /** One sentence on what will happen; also the advice given in the "advice" mode. */
  description: string;
  /** Extra warning lines shown in the question. */
  details?: string[];
}

export interface DesktopControlModeInfo {
  id: DesktopControlMode;
  label: string;
  shortLabel: string;
  description: string;
}

/** Every list of modes in the UI shows them in this order. */
export const desktopControlModes: readonly DesktopControlModeInfo[] = [
  {
    id: "advice",
    label: "默认权限",
    shortLabel: "默认",
    description: "AI 只能分析和给步骤，不主动截图、点击、输入或执行命令。",
  },
  {
    id: "assist",
    label: "辅助权限",
    shortLabel: "辅助",
    description: "允许低风险窗口操作；看屏、点击、输入等动作会先询问；终端和危险操作默认拒绝。",
  },
  {
    id: "confirm",
    label: "每次确认",
    shortLabel: "确认",
    description: "允许 AI 调用桌面能力，但控制电脑、读屏、文件、终端等动作执行前都会弹出确认。",
  },
  {
    id: "full",
    label: "完全访问权限",
    shortLabel: "完全访问",
    description: "AI 可直接使用桌面控制能力。仅建议在完全信任当前任务时开启。",
  },
];

/** In the order the confirmation modal and the settings page list them. */
export const capabilityLabels: Readonly<Record<CapabilityId, string>> = {
  "screen.read": "读取屏幕",
  "mouse.control": "鼠标控制",
  "keyboard.input": "键盘输入",
  "window.control": "窗口控制",
  "file.read": "读取文件",
  "file.write": "写入文件",
  "terminal.run": "终端命令",
  "network.open": "网络行为",
  "sensitive.action": "敏感操作",
};

export const assistDeniedCapabilities: readonly CapabilityId[] = ["file.write", "terminal.run", "sensitive.action"];

export const assistConfirmCapabilities: readonly CapabilityId[] = [
  "screen.read",
  "mouse.control",
  "keyboard.input",
  "file.read",
  "network.open",
];

/** The row of `mode`; anything that is not a known id gets the most cautious row, "advice". */
export function desktopControlModeOf(mode: string): DesktopControlModeInfo {
  return desktopControlModes.find((row) => row.id === mode) ?? desktopControlModes[0];
}

/**
 * Only the mode, the capability and the risk count. A mode id this program does not know is
 * treated like "confirm", so a damaged setting still asks before anything risky happens.
 */
export function decidePermission(
  settings: { readonly desktopControlMode: string },
  action: Pick<DesktopAction, "capability" | "risk">,
): PermissionDecision {
  switch (settings.desktopControlMode) {
    case "advice":
      return "deny";
    case "full":
      return "allow";
    case "assist":
      // The capability lists outrank the risk here: even a low-risk screen read is asked.
      if (assistDeniedCapabilities.includes(action.capability)) return "deny";
      if (assistConfirmCapabilities.includes(action.capability)) return "confirm";
      return action.risk === "low" ? "allow" : "confirm";
    default:
      return action.risk === "low" ? "allow" : "confirm";
  }
}

/** The question shown before a "confirm" action. The risk is shown as its id, not its label. */
export function desktopActionConfirmText(action: DesktopAction): string {
  const lines = [
    `AI 想执行：${action.title}`,
    "",
    action.description,
    "",
    `能力：${capabilityLabels[action.capability]}`,
    `风险级别：${action.risk}`,
  ];
  if (action.details && action.details.length > 0) lines.push("", ...action.details);
  lines.push("", "是否允许本次操作？");
  return lines.join("\n");
}

/** The assistant's reply for a refused action. */
export function desktopActionDenyReply(mode: string, action: DesktopAction): string {
  const label = desktopControlModeOf(mode).label;
  if (mode === "advice") {
    return `当前是「${label}」，我不会直接操作电脑。你可以按这个方向手动操作：${action.description}`;
  }
  return `当前权限为「${label}」，不允许执行「${action.title}」。可以到设置里调整 AI 桌面控制权限。`;
}
