export function AssistantAvatar({ color }: { color: string }) {
  return (
    <span
      aria-hidden
      style={{
        width: 24,
        height: 24,
        flexShrink: 0,
        borderRadius: "50%",
        background: `${color}18`,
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
