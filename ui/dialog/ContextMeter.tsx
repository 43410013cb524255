import { memo } from "react";
import { budgetOf } from "../state/history";
import { messageCost } from "../state/tokens";
import type { AppSettings, ChatMessage } from "../state/types";
import { hairline } from "./dialogTabs";

export interface ContextUse {
  used: number;
  budget: number;
  percent: number;
}

export function contextUse(messages: readonly ChatMessage[], settings: Pick<AppSettings, "contextTokenBudget">): ContextUse {
  const used = messages.reduce((sum, message) => sum + messageCost(message), 0);
  const budget = budgetOf(settings);
  return { used, budget, percent: Math.min(100, Math.round((used / Math.max(budget, 1)) * 100)) };
}

export interface ContextMeterProps {
  messages: readonly ChatMessage[];
  settings: Pick<AppSettings, "contextTokenBudget">;
  color: string;
}

/**
 * How much of the context budget the session's messages take. It reads every message's text,
 * so it is counted again only when the messages or the budget change.
 */
export const ContextMeter = memo(function ContextMeter({ messages, settings, color }: ContextMeterProps) {
  const { used, budget, percent } = contextUse(messages, settings);
  return (
    <div
      data-testid="context-meter"
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        padding: "6px 12px",
        fontSize: 10,
        color: "#999",
        borderBottom: hairline,
        flexShrink: 0,
      }}
    >
      <span style={{ whiteSpace: "nowrap" }}>
        上下文 {used.toLocaleString()} / {budget.toLocaleString()} tokens
      </span>
      <div
        role="meter"
        aria-label="上下文用量"
        aria-valuenow={percent}
        aria-valuemin={0}
        aria-valuemax={100}
        style={{ flex: 1, minWidth: 40, height: 4, borderRadius: 2, background: "rgba(0,0,0,0.08)", overflow: "hidden" }}
      >
        <div style={{ width: `${percent}%`, height: "100%", background: color, transition: "width 0.3s ease" }} />
      </div>
    </div>
  );
});
