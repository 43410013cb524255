import type { CSSProperties } from "react";

export const onboardingBackground = "#F4F7FB";
export const errorColor = "#D85A30";

export function primaryButtonStyle(color: string): CSSProperties {
  return {
    width: "100%",
    minHeight: 44,
    border: "none",
    borderRadius: 8,
    background: color,
    color: "#fff",
    fontSize: 15,
    fontWeight: 700,
    cursor: "pointer",
  };
}

export const secondaryButtonStyle: CSSProperties = {
  width: 112,
  flexShrink: 0,
  minHeight: 44,
  border: "1px solid rgba(17,24,39,0.16)",
  borderRadius: 8,
  background: "#fff",
  color: "#151823",
  fontSize: 15,
  cursor: "pointer",
};

export const labelStyle: CSSProperties = { fontSize: 13, fontWeight: 700, margin: "18px 0 8px" };
