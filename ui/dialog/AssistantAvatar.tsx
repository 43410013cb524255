import { colorWithAlpha } from "../app/colorAlpha";

export function AssistantAvatar({ color }: { color: string }) {
  return (
    <span
      aria-hidden
      style={{
        width: 24,
        height: 24,
        flexShrink: 0,
        borderRadius: "50%",
        background: colorWithAlpha(color, "18"),
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        fontSize: 11,
      }}
    >
      🐾
    </span>
  );
}
