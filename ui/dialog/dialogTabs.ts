import type { RiskLevel } from "../tools/permission";

export type DialogTab = "chat" | "weather" | "todo" | "status" | "pomodoro";

export interface DialogTabInfo {
  id: DialogTab;
  icon: string;
  label: string;
}

export const dialogTabs: readonly DialogTabInfo[] = [
  { id: "chat", icon: "💬", label: "对话" },
  { id: "weather", icon: "🌤", label: "天气" },
  { id: "todo", icon: "✅", label: "待办" },
  { id: "status", icon: "🐾", label: "养成" },
  { id: "pomodoro", icon: "🍅", label: "番茄" },
];

export interface RiskBadgeStyle {
  label: string;
  color: string;
  background: string;
}

export const riskBadgeStyles: Readonly<Record<RiskLevel, RiskBadgeStyle>> = {
  low: { label: "低风险", color: "#2f9e62", background: "#eaf7ef" },
  medium: { label: "中风险", color: "#c98319", background: "#fff6e4" },
  high: { label: "高风险", color: "#d94b35", background: "#fff0ed" },
  critical: { label: "敏感操作", color: "#b3261e", background: "#fdecec" },
};

/** The header's face: a little less cheerful than the growth panel's. */
export function headerMoodEmoji(mood: number): string {
  if (mood > 70) return "😄";
  if (mood > 40) return "😊";
  return "😴";
}

/** A hairline, the widgets' thinnest border. */
export const hairline = "0.5px solid var(--color-border-tertiary)";
