import type { CSSProperties } from "react";
import type { ChatSession, DesktopControlMode } from "../state/types";
import { desktopControlModeOf, desktopControlModes } from "../tools/permission";
import { hairline } from "./dialogTabs";
import { SelectMenu } from "./SelectMenu";
import { colorWithAlpha } from "../app/colorAlpha";

export interface SessionToolbarProps {
  sessions: ChatSession[];
  currentSessionId: string;
  model: string;
  modelOptions: string[];
  desktopControlMode: DesktopControlMode;
  color: string;
  isLoading: boolean;
  hasMessages: boolean;
  onSwitchSession(id: string): void;
  onNewSession(): void;
  onClearCurrentChat(): void;
  onRemoveSession(): void;
  onModelChange(model: string): void;
  onDesktopControlModeChange(mode: DesktopControlMode): void;
}

const baseSelect: CSSProperties = {
  height: 28,
  border: "0.5px solid rgba(0,0,0,0.08)",
  borderRadius: 8,
  // Room on the right for the menu's triangle.
  padding: "4px 22px 4px 7px",
  fontSize: 11,
  color: "#666",
  background: "rgba(255,255,255,0.8)",
  minWidth: 0,
  maxWidth: "100%",
};

function SmallButton(props: { label: string; title: string; color: string; enabled: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      title={props.title}
      disabled={!props.enabled}
      onClick={props.onClick}
      style={{
        flexShrink: 0,
        borderRadius: 8,
        padding: "5px 8px",
        fontSize: 12,
        fontWeight: 700,
        border: "none",
        color: props.color,
        background: colorWithAlpha(props.color, "16"),
        cursor: props.enabled ? "pointer" : "default",
        opacity: props.enabled ? 1 : 0.45,
      }}
    >
      {props.label}
    </button>
  );
}

export function SessionToolbar(props: SessionToolbarProps) {
  const mode = desktopControlModeOf(props.desktopControlMode);
  const full = props.desktopControlMode === "full";
  const modeStyle: CSSProperties = full
    ? { ...baseSelect, color: "#d94b35", fontWeight: 700, background: "#fff2ef", borderColor: "#f0aa9d" }
    : { ...baseSelect, color: "#666", fontWeight: 500 };

  return (
    <div
      data-testid="session-toolbar"
      style={{
        display: "flex",
        alignItems: "center",
        gap: 6,
        padding: "8px 12px",
        borderBottom: hairline,
        background: "rgba(255,255,255,0.45)",
        flexShrink: 0,
      }}
    >
      <SelectMenu
        compact
        title="切换会话"
        value={props.currentSessionId}
        onChange={(e) => props.onSwitchSession(e.target.value)}
        // Never narrower than its own frame and triangle: a narrower box would leave the frame
        // drawn over the "新" button beside it.
        wrapperStyle={{ flex: 1, flexShrink: 1, minWidth: 36 }}
        style={{ ...baseSelect, fontSize: 12, background: "rgba(255,255,255,0.88)" }}
      >
        {props.sessions.map((session) => (
          <option key={session.id} value={session.id}>
            {`${session.title} · ${session.messages.length}`}
          </option>
        ))}
      </SelectMenu>
      <SmallButton label="新" title="新会话" color={props.color} enabled onClick={props.onNewSession} />
      <SmallButton
        label="清"
        title="清空当前会话"
        color="#777"
        enabled={!props.isLoading && props.hasMessages}
        onClick={props.onClearCurrentChat}
      />
      <SmallButton label="删" title="删除当前会话" color="#999" enabled onClick={props.onRemoveSession} />
      <SelectMenu
        compact
        width={full ? 98 : 76}
        // Below the default width the row has no room for both fixed widths; the two selects give
        // way (their labels end in "…") rather than reach past the window's edge.
        wrapperStyle={{ flexShrink: 1 }}
        title={`AI 桌面控制：${mode.label}。${mode.description}`}
        value={props.desktopControlMode}
        onChange={(e) => props.onDesktopControlModeChange(e.target.value as DesktopControlMode)}
        style={modeStyle}
      >
        {desktopControlModes.map((row) => (
          <option key={row.id} value={row.id}>
            {row.shortLabel}
          </option>
        ))}
      </SelectMenu>
      <SelectMenu
        compact
        width={106}
        wrapperStyle={{ flexShrink: 1 }}
        title={`切换本次对话使用的模型：${props.model}`}
        value={props.model}
        onChange={(e) => props.onModelChange(e.target.value)}
        style={baseSelect}
      >
        {props.modelOptions.map((model) => (
          <option key={model} value={model}>
            {model}
          </option>
        ))}
      </SelectMenu>
    </div>
  );
}
