// The question before a desktop action that the permission mode wants confirmed. It closes
// only through its two buttons: a stray key or click must not answer it.
import type { CSSProperties } from "react";
import { capabilityLabels, type DesktopAction } from "../tools/permission";
import { hairline, riskBadgeStyles } from "./dialogTabs";
import { colorWithAlpha } from "../app/colorAlpha";

export interface ConfirmActionModalProps {
  action: DesktopAction;
  color: string;
  onAllow(): void;
  onDeny(): void;
}

const footerButton: CSSProperties = { height: 32, padding: "0 14px", borderRadius: 8, fontSize: 12, cursor: "pointer" };

export function ConfirmActionModal({ action, color, onAllow, onDeny }: ConfirmActionModalProps) {
  const risk = riskBadgeStyles[action.risk] ?? riskBadgeStyles.critical;
  return (
    <div
      data-testid="confirm-action-modal"
      role="dialog"
      aria-modal="true"
      aria-label="确认桌面操作"
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 70,
        background: "rgba(20,20,24,0.34)",
        backdropFilter: "blur(8px)",
        WebkitBackdropFilter: "blur(8px)",
        padding: 18,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div
        style={{
          width: "min(430px, 92vw)",
          borderRadius: 14,
          background: "rgba(255,255,255,0.98)",
          border: hairline,
          boxShadow: "0 18px 48px rgba(15,17,26,0.2)",
          overflow: "hidden",
        }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 10, padding: "13px 15px", borderBottom: hairline }}>
          <span
            style={{
              width: 30,
              height: 30,
              borderRadius: 10,
              color,
              background: colorWithAlpha(color, "18"),
              fontWeight: 800,
              fontSize: 12,
              display: "inline-flex",
              alignItems: "center",
              justifyContent: "center",
            }}
          >
            AI
          </span>
          <div style={{ flex: 1 }}>
            <div style={{ fontSize: 14, fontWeight: 800, color: "#1a1a2e" }}>确认桌面操作</div>
            <div style={{ fontSize: 11, color: "#999" }}>AI 想执行一个需要你授权的动作</div>
          </div>
          <span
            data-testid="risk-badge"
            style={{ borderRadius: 999, padding: "3px 8px", fontSize: 11, fontWeight: 800, color: risk.color, background: risk.background }}
          >
            {risk.label}
          </span>
        </div>
        <div style={{ padding: "14px 15px 12px" }}>
          <div style={{ fontSize: 13, fontWeight: 800, color: "#222" }}>{action.title}</div>
          <div style={{ fontSize: 12, color: "#555", lineHeight: 1.65 }}>{action.description}</div>
          <div
            style={{
              marginTop: 12,
              padding: "9px 10px",
              borderRadius: 10,
              background: "#f7f7f8",
              fontSize: 11,
              color: "#666",
              display: "flex",
              flexDirection: "column",
              gap: 6,
            }}
          >
            <div>
              <b style={{ color: "#444" }}>能力：</b>
              {capabilityLabels[action.capability] ?? action.capability}
            </div>
            <div>
              <b style={{ color: "#444" }}>风险：</b>
              {risk.label}
            </div>
            {(action.details ?? []).map((line, i) => (
              <div key={i}>{line}</div>
            ))}
          </div>
        </div>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, padding: "10px 15px", borderTop: hairline }}>
          <button
            type="button"
            onClick={onDeny}
            style={{ ...footerButton, background: "#fff", border: hairline, color: "#666", fontWeight: 700 }}
          >
            取消
          </button>
          <button
            type="button"
            onClick={onAllow}
            style={{ ...footerButton, background: color, border: "none", color: "#fff", fontWeight: 800 }}
          >
            允许本次
          </button>
        </div>
      </div>
    </div>
  );
}
