import type { CSSProperties } from "react";
import { colorWithAlpha } from "../app/colorAlpha";

export const petKeyframes = [
  "@keyframes clickPop { 0% { transform: scale(1); } 30% { transform: scale(0.87); } 70% { transform: scale(1.09); } 100% { transform: scale(1); } }",
  "@keyframes toolPop { from { opacity: 0; transform: translateY(-4px) scale(0.96); } to { opacity: 1; transform: translateY(0) scale(1); } }",
  ".pet { will-change: transform; }",
  // The click's animation overrides the idle step the pet is held at.
  ".pet.click { animation: clickPop 0.45s ease; }",
].join("\n");

export const petRoot: CSSProperties = {
  width: "100%",
  height: "100%",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  background: "transparent",
  overflow: "hidden",
  userSelect: "none",
};

export const petBody: CSSProperties = {
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  gap: 7,
  cursor: "pointer",
  WebkitAppRegion: "drag",
} as CSSProperties;

export function moodColor(mood: number, themeColor: string): string {
  if (mood > 70) return themeColor;
  if (mood > 35) return "#E5A93A";
  return "#D85A30";
}

export const moodTrack: CSSProperties = {
  width: 42,
  height: 4,
  borderRadius: 999,
  background: "rgba(255,255,255,0.34)",
  boxShadow: "inset 0 0 0 1px rgba(255,255,255,0.16)",
  overflow: "hidden",
};

export function moodFill(mood: number, color: string): CSSProperties {
  return {
    width: `${Math.max(12, mood)}%`,
    height: "100%",
    borderRadius: 999,
    background: `linear-gradient(90deg, ${colorWithAlpha(color, "aa")}, ${color})`,
    boxShadow: `0 0 8px ${colorWithAlpha(color, "66")}`,
    transition: "width 0.35s ease, background 0.35s ease",
  };
}

export const quickRow: CSSProperties = {
  display: "flex",
  gap: 6,
  WebkitAppRegion: "no-drag",
  animation: "toolPop 0.18s ease",
} as CSSProperties;

export function quickButton(color: string): CSSProperties {
  return {
    width: 34,
    height: 28,
    padding: 0,
    borderRadius: 8,
    border: `1px solid ${colorWithAlpha(color, "26")}`,
    background: "rgba(255,255,255,0.82)",
    color,
    fontSize: 12,
    fontWeight: 700,
    boxShadow: "0 5px 14px rgba(0,0,0,0.12)",
    cursor: "pointer",
  };
}
