import type { CSSProperties } from "react";
import { textFontFamily } from "../app/textFont";

export const speechColor = "#534AB7";

export const speechSheet = `
@keyframes speechPop { from { opacity: 0; transform: translateX(-6px) scale(0.97); } to { opacity: 1; transform: translateX(0) scale(1); } }
.speech-scroll::-webkit-scrollbar { width: 3px; height: 3px; }
.speech-scroll::-webkit-scrollbar-thumb { background: rgba(0,0,0,0.12); border-radius: 2px; }
`;

export const speechPage: CSSProperties = {
  width: "100%",
  height: "100%",
  display: "flex",
  alignItems: "flex-start",
  justifyContent: "flex-start",
  background: "transparent",
  userSelect: "none",
};

export const card: CSSProperties = {
  width: "100%",
  height: "100%",
  display: "flex",
  flexDirection: "column",
  gap: 9,
  padding: 12,
  borderRadius: 16,
  border: "1px solid rgba(83,74,183,0.14)",
  background: "linear-gradient(180deg, rgba(255,255,255,0.98), rgba(247,249,255,0.96))",
  fontSize: 12,
  lineHeight: 1.6,
  fontFamily: textFontFamily,
  color: "#2b2d3a",
  boxShadow: "none",
  animation: "speechPop 0.18s ease",
  overflow: "hidden",
};

export const header: CSSProperties = { display: "flex", alignItems: "flex-start", gap: 8, flexShrink: 0 };

export const avatar: CSSProperties = {
  width: 24,
  height: 24,
  flexShrink: 0,
  borderRadius: "50%",
  background: "rgba(83,74,183,0.12)",
  color: speechColor,
  // A text sign in the accent colour, not the colour emoji.
  fontFamily: "sans-serif",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  fontSize: 14,
};

export const lineText: CSSProperties = {
  flex: 1,
  minWidth: 0,
  maxHeight: 62,
  overflowY: "auto",
  overflowWrap: "anywhere",
  wordBreak: "break-all",
  paddingTop: 2,
};

export const closeButton: CSSProperties = {
  width: 24,
  height: 24,
  flexShrink: 0,
  borderRadius: "50%",
  border: "none",
  background: "rgba(0,0,0,0.04)",
  color: "#888",
  fontSize: 14,
  lineHeight: 1,
  cursor: "pointer",
};

export const exchangeList: CSSProperties = {
  flex: 1,
  minHeight: 52,
  overflowY: "auto",
  display: "flex",
  flexDirection: "column",
  gap: 8,
};

const bubble: CSSProperties = { padding: "4px 10px", overflowWrap: "anywhere", wordBreak: "break-all", whiteSpace: "pre-wrap", userSelect: "text" };

export const promptBubble: CSSProperties = {
  ...bubble,
  alignSelf: "flex-end",
  maxWidth: "86%",
  color: "#fff",
  background: speechColor,
  borderRadius: "12px 12px 4px 12px",
};

export const replyBubble: CSSProperties = {
  ...bubble,
  alignSelf: "flex-start",
  maxWidth: "92%",
  background: "rgba(83,74,183,0.08)",
  borderRadius: "12px 12px 12px 4px",
};

export const inputRow: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 6,
  padding: "0 0 0 10px",
  borderRadius: 999,
  background: "rgba(255,255,255,0.82)",
  border: "1px solid rgba(83,74,183,0.1)",
  flexShrink: 0,
  marginTop: "auto",
};

export const textInput: CSSProperties = {
  flex: 1,
  minWidth: 0,
  height: 28,
  border: "none",
  outline: "none",
  background: "transparent",
  fontSize: 12,
  fontFamily: "inherit",
  color: "#2b2d3a",
};

export function sendButton(enabled: boolean): CSSProperties {
  return {
    width: 28,
    height: 28,
    flexShrink: 0,
    borderRadius: "50%",
    border: "none",
    color: "#fff",
    background: speechColor,
    opacity: enabled ? 1 : 0.45,
    fontSize: 14,
    cursor: enabled ? "pointer" : "default",
  };
}
