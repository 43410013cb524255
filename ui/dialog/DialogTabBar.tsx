import type { CSSProperties } from "react";
import { dialogTabs, hairline, type DialogTab } from "./dialogTabs";

export interface DialogTabBarProps {
  activeTab: DialogTab;
  activeTodos: number;
  color: string;
  onTabChange(tab: DialogTab): void;
}

const iconSize = 15;
// Room for one colour emoji, whose advance is a little over its font size.
const iconWidth = "1.25em";

// The badge sits at the tab's right; a count too long for the room beside the icon grows to
// the right from the icon's edge instead, so the icon always stays in view.
const badgeLane: CSSProperties = {
  position: "absolute",
  top: 3,
  left: `calc(50% + ${iconWidth} / 2)`,
  right: "12%",
  display: "flex",
  fontSize: iconSize,
  pointerEvents: "none",
};

const badgeStyle: CSSProperties = {
  marginLeft: "auto",
  flexShrink: 0,
  fontSize: 9,
  fontWeight: 700,
  color: "#fff",
  borderRadius: 6,
  padding: "0 4px",
  lineHeight: "14px",
};

export function DialogTabBar({ activeTab, activeTodos, color, onTabChange }: DialogTabBarProps) {
  return (
    <nav
      role="tablist"
      style={{ display: "flex", borderBottom: hairline, background: "rgba(255,255,255,0.5)", flexShrink: 0 }}
    >
      {dialogTabs.map((tab) => {
        const active = tab.id === activeTab;
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={active}
            onClick={() => onTabChange(tab.id)}
            style={{
              position: "relative",
              flex: 1,
              display: "flex",
              flexDirection: "column",
              alignItems: "center",
              gap: 2,
              padding: "6px 0 5px",
              background: "transparent",
              border: "none",
              borderBottom: `2px solid ${active ? color : "transparent"}`,
              color: active ? color : "#bbb",
              fontWeight: active ? 700 : 400,
              transition: "color 0.15s",
              cursor: "pointer",
            }}
          >
            <span style={{ width: iconWidth, fontSize: iconSize, lineHeight: 1.2, textAlign: "center" }}>{tab.icon}</span>
            <span style={{ fontSize: 10 }}>{tab.label}</span>
            {tab.id === "todo" && activeTodos > 0 && (
              <span style={badgeLane}>
                <span data-testid="todo-badge" style={{ ...badgeStyle, background: color }}>
                  {activeTodos}
                </span>
              </span>
            )}
          </button>
        );
      })}
    </nav>
  );
}
