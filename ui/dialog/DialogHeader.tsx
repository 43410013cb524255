import type { CSSProperties, MouseEvent } from "react";
import { hairline, headerMoodEmoji } from "./dialogTabs";
import { colorWithAlpha } from "../app/colorAlpha";

export interface DialogHeaderProps {
  color: string;
  mood: number;
  level: number;
  isLoading: boolean;
  onStartDrag(event: MouseEvent<HTMLElement>): void;
  onOpenSettings(): void;
  onClose(): void;
}

const iconButton: CSSProperties = {
  background: "transparent",
  border: "none",
  fontSize: 14,
  color: "#bbb",
  padding: "4px 6px",
  borderRadius: 6,
  cursor: "pointer",
};

export function DialogHeader({ color, mood, level, isLoading, onStartDrag, onOpenSettings, onClose }: DialogHeaderProps) {
  return (
    <header
      data-testid="dialog-header"
      onMouseDown={onStartDrag}
      style={{
        display: "flex",
        alignItems: "center",
        padding: "10px 12px",
        borderBottom: hairline,
        background: colorWithAlpha(color, "08"),
        cursor: "grab",
        flexShrink: 0,
      }}
    >
      <div data-drag-region style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span
          style={{
            width: 30,
            height: 30,
            borderRadius: "50%",
            background: colorWithAlpha(color, "20"),
            display: "inline-flex",
            alignItems: "center",
            justifyContent: "center",
            fontSize: 16,
          }}
        >
          {headerMoodEmoji(mood)}
        </span>
        <div style={{ display: "flex", flexDirection: "column" }}>
          <span style={{ fontSize: 13, fontWeight: 600, color: "#1a1a2e" }}>Nibbo</span>
          <span data-testid="dialog-status" style={{ fontSize: 10, color: "#aaa" }}>
            Lv.{level} · {isLoading ? "思考中…" : "在线"}
          </span>
        </div>
      </div>
      <div data-drag-region style={{ flex: 1, height: 28, margin: "0 10px" }} />
      <div style={{ display: "flex", gap: 2 }} onMouseDown={(event) => event.stopPropagation()}>
        <button type="button" title="设置" style={iconButton} onClick={onOpenSettings}>
          ⚙️
        </button>
        <button type="button" title="关闭" style={iconButton} onClick={onClose}>
          ✕
        </button>
      </div>
    </header>
  );
}
