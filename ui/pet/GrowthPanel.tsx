// The dialog's "养成" tab: level, experience, mood and affection as they stand in the store.
import type { CSSProperties } from "react";
import { useAppStore } from "../state/store";
import {
  affectionDescription,
  expFillPercent,
  expNeeded,
  moodEmoji,
  levelUpHint,
  moodDescription,
  timeSinceText,
} from "./growth";
import { colorWithAlpha } from "../app/colorAlpha";

const note = "心情、好感和等级来自本机互动记录，用于Pebblo养成反馈，不代表外部平台真实数据。";

function Bar({ percent, color, label }: { percent: number; color: string; label: string }) {
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuenow={Math.round(percent)}
      aria-valuemin={0}
      aria-valuemax={100}
      style={{ height: 6, borderRadius: 3, background: "rgba(0,0,0,0.06)", overflow: "hidden" }}
    >
      <div
        data-fill
        style={{ width: `${percent}%`, height: "100%", borderRadius: 3, background: color, transition: "width 0.6s ease" }}
      />
    </div>
  );
}

function StatRow({ label, value, color, description }: { label: string; value: number; color: string; description: string }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", fontSize: 12 }}>
        <span style={{ fontWeight: 600, color: "#333" }}>{label}</span>
        <span style={{ marginLeft: "auto", color: "#999", fontSize: 11 }}>{description}</span>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <div style={{ flex: 1 }}>
          <Bar percent={Math.min(Math.max(value, 0), 100)} color={color} label={label} />
        </div>
        <span style={{ width: 28, textAlign: "right", fontSize: 12, color: "#555" }}>{Math.round(value)}</span>
      </div>
    </div>
  );
}

const tileStyle: CSSProperties = {
  flex: 1,
  padding: "10px 12px",
  borderRadius: 10,
  background: "rgba(0,0,0,0.03)",
  display: "flex",
  flexDirection: "column",
  gap: 4,
};

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div style={tileStyle}>
      <span style={{ fontSize: 11, color: "#999" }}>{label}</span>
      <span style={{ fontSize: 13, fontWeight: 600, color: "#333" }}>{value}</span>
    </div>
  );
}

export function GrowthPanel() {
  const stats = useAppStore((s) => s.petStats);
  const color = useAppStore((s) => s.settings.themeColor);
  const need = expNeeded(stats.level);
  const fill = expFillPercent(stats);
  const hint = levelUpHint(stats);

  return (
    <div data-testid="growth-panel" style={{ display: "flex", flexDirection: "column", gap: 14 }}>
      <div
        style={{
          display: "flex",
          alignItems: "center",
          gap: 12,
          padding: 14,
          borderRadius: 12,
          background: colorWithAlpha(color, "0d"),
          border: `0.5px solid ${colorWithAlpha(color, "30")}`,
        }}
      >
        <span style={{ fontSize: 36, lineHeight: 1 }}>{moodEmoji(stats.mood)}</span>
        <div style={{ flex: 1, display: "flex", flexDirection: "column", gap: 6 }}>
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <span style={{ fontSize: 15, fontWeight: 700, color: "#1a1a2e" }}>Nibbo</span>
            <span
              style={{ fontSize: 11, fontWeight: 700, color: "#fff", background: color, borderRadius: 6, padding: "1px 6px" }}
            >
              Lv.{stats.level}
            </span>
          </div>
          <Bar percent={fill} color={color} label="经验" />
          <span style={{ fontSize: 11, color: "#888" }}>
            {stats.exp}/{need} EXP
          </span>
        </div>
      </div>

      <StatRow label="心情" value={stats.mood} color="#F59E0B" description={moodDescription(stats.mood)} />
      <StatRow label="好感" value={stats.affection} color="#EC4899" description={affectionDescription(stats.affection)} />

      <div style={{ display: "flex", gap: 10 }}>
        <Tile label="上次互动" value={timeSinceText(stats.lastInteract, Date.now())} />
        <Tile label="养成数据" value="本地累计" />
      </div>

      <p style={{ fontSize: 11, color: "#aaa", lineHeight: 1.6 }}>{note}</p>
      {hint !== null && <p style={{ fontSize: 12, fontWeight: 600, color }}>{hint}</p>}
    </div>
  );
}
