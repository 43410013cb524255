// Placeholder for the speech bubble.
export function SpeechWindow() {
  return (
    <main
      data-testid="speech-window"
      style={{
        margin: 8,
        padding: "10px 14px",
        borderRadius: 12,
        background: "var(--color-background-primary)",
        border: "1px solid var(--color-border-secondary)",
        color: "var(--color-text-primary)",
        fontSize: 13,
      }}
    >
      暂时没有新消息。
    </main>
  );
}
