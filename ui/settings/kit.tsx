// The controls every settings page is built from.
import type { CSSProperties, ReactNode } from "react";
import { colorWithAlpha } from "../app/colorAlpha";

const hairline = "0.5px solid rgba(0,0,0,0.05)";

export interface ToggleSwitchProps {
  on: boolean;
  onChange(on: boolean): void;
  disabled?: boolean;
  label?: string;
}

export function ToggleSwitch({ on, onChange, disabled = false, label }: ToggleSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      aria-disabled={disabled || undefined}
      onClick={() => {
        if (!disabled) onChange(!on);
      }}
      style={{
        position: "relative",
        flexShrink: 0,
        width: 38,
        height: 22,
        borderRadius: 11,
        border: "none",
        background: on ? "#534AB7" : "#ddd",
        transition: "background 0.2s",
        cursor: disabled ? "default" : "pointer",
        opacity: disabled ? 0.55 : 1,
      }}
    >
      <span
        aria-hidden
        style={{
          position: "absolute",
          top: 3,
          left: on ? 19 : 3,
          width: 16,
          height: 16,
          borderRadius: "50%",
          background: "#fff",
          boxShadow: "0 1px 2px rgba(0,0,0,0.18)",
          transition: "left 0.2s",
        }}
      />
    </button>
  );
}

export interface SettingRowProps {
  label: ReactNode;
  desc?: ReactNode;
  children?: ReactNode;
  last?: boolean;
}

export function SettingRow({ label, desc, children, last = false }: SettingRowProps) {
  return (
    // The window can be made narrower than its controls: below the room for a label, the control
    // moves under it (and its own parts wrap) instead of squeezing the Chinese label down to one
    // character a line and reaching past the card.
    <div
      data-setting-row=""
      style={{
        display: "flex",
        flexWrap: "wrap",
        alignItems: "center",
        justifyContent: "space-between",
        columnGap: 12,
        rowGap: 8,
        padding: "11px 14px",
        borderBottom: last ? "none" : hairline,
      }}
    >
      <div style={{ flex: "1 1 96px", minWidth: 0 }}>
        <div style={{ fontSize: 13, fontWeight: 500, color: "#1a1a2e" }}>{label}</div>
        {desc !== undefined && desc !== "" && (
          <div style={{ fontSize: 11, color: "#aaa", marginTop: 2, lineHeight: 1.5 }}>{desc}</div>
        )}
      </div>
      <div
        style={{
          display: "flex",
          flexWrap: "wrap",
          justifyContent: "flex-end",
          alignItems: "center",
          gap: 8,
          flexShrink: 0,
          maxWidth: "100%",
          marginLeft: "auto",
        }}
      >
        {children}
      </div>
    </div>
  );
}

export interface PageHeaderProps {
  title: string;
  desc: string;
  badge?: ReactNode;
}

export function PageHeader({ title, desc, badge }: PageHeaderProps) {
  return (
    <header style={{ display: "flex", alignItems: "flex-start", justifyContent: "space-between", gap: 16, marginBottom: 18 }}>
      <div style={{ minWidth: 0 }}>
        <h1 style={{ fontSize: 22, fontWeight: 700, color: "#17172a" }}>{title}</h1>
        <p style={{ fontSize: 12, color: "#85889a", lineHeight: 1.7, marginTop: 4 }}>{desc}</p>
      </div>
      {badge !== undefined && <div style={{ flexShrink: 0, paddingTop: 2 }}>{badge}</div>}
    </header>
  );
}

export interface SectionCardProps {
  title?: string;
  desc?: string;
  action?: ReactNode;
  children?: ReactNode;
  style?: CSSProperties;
}

export function SectionCard({ title, desc, action, children, style }: SectionCardProps) {
  const hasHeader = title !== undefined || desc !== undefined || action !== undefined;
  return (
    <section
      aria-label={title}
      style={{
        background: "#fff",
        border: "0.5px solid rgba(0,0,0,0.08)",
        borderRadius: 14,
        boxShadow: "0 1px 3px rgba(17,24,39,0.04), 0 4px 14px rgba(17,24,39,0.04)",
        marginBottom: 16,
        overflow: "hidden",
        ...style,
      }}
    >
      {hasHeader && (
        <div
          style={{
            display: "flex",
            alignItems: "center",
            justifyContent: "space-between",
            gap: 12,
            padding: "12px 14px",
            borderBottom: hairline,
          }}
        >
          <div style={{ minWidth: 0 }}>
            {title !== undefined && <h2 style={{ fontSize: 14, fontWeight: 700, color: "#1a1a2e" }}>{title}</h2>}
            {desc !== undefined && <p style={{ fontSize: 11, color: "#999", marginTop: 3, lineHeight: 1.5 }}>{desc}</p>}
          </div>
          {action !== undefined && <div style={{ flexShrink: 0 }}>{action}</div>}
        </div>
      )}
      {children}
    </section>
  );
}

export interface BadgeProps {
  text: string;
  color?: string;
}

export function Badge({ text, color = "#534AB7" }: BadgeProps) {
  return (
    <span
      data-badge=""
      style={{
        display: "inline-flex",
        alignItems: "center",
        minHeight: 24,
        padding: "0 10px",
        borderRadius: 999,
        fontSize: 11,
        fontWeight: 700,
        whiteSpace: "nowrap",
        color,
        background: colorWithAlpha(color, "14"),
      }}
    >
      {text}
    </span>
  );
}
