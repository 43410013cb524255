// The bodies of the four tabs beside the chat.
import type { CSSProperties } from "react";
import { GrowthPanel } from "../pet/GrowthPanel";
import { PomodoroPanel } from "../pet/PomodoroPanel";
import type { AppSettings } from "../state/types";
import { TodoPanel } from "../todos/TodoPanel";
import { ClockCard } from "./ClockCard";
import type { DialogTab } from "./dialogTabs";

const tabBox: CSSProperties = { flex: 1, minHeight: 0, overflowY: "auto", padding: 14 };

function PomodoroOff({ color, onOpenSettings }: { color: string; onOpenSettings(): void }) {
  return (
    <div style={{ textAlign: "center", color: "#ccc", marginTop: 40, display: "flex", flexDirection: "column", alignItems: "center", gap: 10 }}>
      <span style={{ fontSize: 40 }}>🍅</span>
      <span style={{ fontSize: 13 }}>番茄钟功能未开启</span>
      <button
        type="button"
        onClick={onOpenSettings}
        style={{ border: "none", borderRadius: 8, padding: "6px 14px", fontSize: 12, color: "#fff", background: color, cursor: "pointer" }}
      >
        去设置开启
      </button>
    </div>
  );
}

export interface TabBodyProps {
  tab: Exclude<DialogTab, "chat">;
  settings: Pick<AppSettings, "enableWeather" | "enablePomodoro" | "themeColor">;
  onOpenSettings(): void;
}

export function TabBody({ tab, settings, onOpenSettings }: TabBodyProps) {
  let body = null;
  if (tab === "weather") body = settings.enableWeather ? <ClockCard /> : null;
  else if (tab === "todo") body = <TodoPanel />;
  else if (tab === "status") body = <GrowthPanel />;
  else body = settings.enablePomodoro ? <PomodoroPanel /> : <PomodoroOff color={settings.themeColor} onOpenSettings={onOpenSettings} />;
  return <div style={tabBox}>{body}</div>;
}
