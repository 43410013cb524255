// Looks that every settings page shares. Kept apart from the components so pages that only
// need a style do not pull in React components.
import type { CSSProperties } from "react";
import { desktopTexts } from "../app/desktopTexts";

/** The accent colours the basic page offers, in the order shown. */
export const themeColors: readonly string[] = ["#534AB7", "#1D9E75", "#D85A30", "#D4537E", "#378ADD", "#7C3AED"];

/** Shown beside every API key field. */
export const credentialHint = desktopTexts.credentialHint;

export const fieldStyle: CSSProperties = {
  padding: "5px 9px",
  fontSize: 13,
  border: "0.5px solid rgba(0,0,0,0.12)",
  borderRadius: 8,
  background: "#f8f8f8",
  color: "#1a1a2e",
  outline: "none",
};

export const plainButtonStyle: CSSProperties = {
  padding: "5px 16px",
  fontSize: 12,
  borderRadius: 8,
  border: "0.5px solid rgba(0,0,0,0.15)",
  background: "none",
  color: "#555",
  cursor: "pointer",
};

export function pillButtonStyle(active: boolean): CSSProperties {
  return {
    padding: "5px 9px",
    fontSize: 12,
    borderRadius: 8,
    fontWeight: 600,
    cursor: "pointer",
    whiteSpace: "nowrap",
    ...(active
      ? { border: "none", background: "#534AB716", color: "#534AB7" }
      : { border: "0.5px solid rgba(0,0,0,0.15)", background: "none", color: "#666" }),
  };
}

/** Red for a failed or refused action, green for everything else. */
export function statusColors(status: string): { color: string; background: string } {
  return /失败|拒绝/.test(status)
    ? { color: "#d94b35", background: "#fff0ed" }
    : { color: "#25845a", background: "#eef7f0" };
}
