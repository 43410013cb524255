import type { CSSProperties } from "react";

// The idle animations run for as long as the pet is on screen, and every frame repaints the
// transparent window in software: at the display's frame rate that alone took 14 % of a core.
// So the eased curves are sampled into held steps, four a second; moves of under a pixel a
// step still read as smooth.
const idleFramesPerSecond = 4;

type Stop = [percent: number, value: number];

function easeInOut(p: number): number {
  return 0.5 - Math.cos(Math.PI * p) / 2;
}

function valueAt(stops: readonly Stop[], percent: number): number {
  for (let i = 1; i < stops.length; i++) {
    const [p0, v0] = stops[i - 1];
    const [p1, v1] = stops[i];
    if (percent <= p1) return v0 + (v1 - v0) * easeInOut((percent - p0) / (p1 - p0));
  }
  return stops[stops.length - 1][1];
}

/** Keyframes that hold each sampled value until the next, so the page paints only that often. */
export function steppedKeyframes(name: string, seconds: number, stops: readonly Stop[], transform: (v: number) => string): string {
  const frames = Math.max(2, Math.round(seconds * idleFramesPerSecond));
  const rules: string[] = [];
  for (let i = 0; i <= frames; i++) {
    const percent = (i / frames) * 100;
    const value = Math.round(valueAt(stops, percent) * 1000) / 1000;
    rules.push(`${Math.round(percent * 100) / 100}% { transform: ${transform(value)}; animation-timing-function: step-end; }`);
  }
  return `@keyframes ${name} { ${rules.join(" ")} }`;
}

export const petKeyframes = [
  steppedKeyframes("bob", 3.2, [[0, 0], [50, -5], [100, 0]], (v) => `translateY(${v}px)`),
  steppedKeyframes("tilt", 4, [[0, 0], [30, -4], [70, 4], [100, 0]], (v) => `rotate(${v}deg)`),
  steppedKeyframes("breathe", 3.5, [[0, 1], [50, 1.05], [100, 1]], (v) => `scale(${v})`),
  "@keyframes clickPop { 0% { transform: scale(1); } 30% { transform: scale(0.87); } 70% { transform: scale(1.09); } 100% { transform: scale(1); } }",
  "@keyframes toolPop { from { opacity: 0; transform: translateY(-4px) scale(0.96); } to { opacity: 1; transform: translateY(0) scale(1); } }",
  ".pet { will-change: transform; }",
  ".pet.bob { animation: bob 3.2s infinite; }",
  ".pet.tilt { animation: tilt 4s infinite; }",
  ".pet.breathe { animation: breathe 3.5s infinite; }",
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
    background: `linear-gradient(90deg, ${color}aa, ${color})`,
    boxShadow: `0 0 8px ${color}66`,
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
    border: `1px solid ${color}26`,
    background: "rgba(255,255,255,0.82)",
    color,
    fontSize: 12,
    fontWeight: 700,
    boxShadow: "0 5px 14px rgba(0,0,0,0.12)",
    cursor: "pointer",
  };
}
