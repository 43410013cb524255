import { dialogTabs, hairline, type DialogTab } from "./dialogTabs";

export interface DialogTabBarProps {
  activeTab: DialogTab;
  activeTodos: number;
  color: string;
  onTabChange(tab: DialogTab): void;
}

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
            <span style={{ fontSize: 15, lineHeight: 1.2 }}>{tab.icon}</span>
            <span style={{ fontSize: 10 }}>{tab.label}</span>
            {tab.id === "todo" && activeTodos > 0 && (
              <span
                data-testid="todo-badge"
                style={{
                  position: "absolute",
                  top: 3,
                  right: "12%",
                  fontSize: 9,
                  fontWeight: 700,
                  color: "#fff",
                  background: color,
                  borderRadius: 6,
                  padding: "0 4px",
                  lineHeight: "14px",
                }}
              >
                {activeTodos}
              </span>
            )}
          </button>
        );
      })}
    </nav>
  );
}
