// Placeholder for the chat dialog.
export function DialogWindow() {
  return (
    <main
      data-testid="dialog-window"
      style={{
        height: "100%",
        padding: 16,
        borderRadius: 12,
        background: "var(--color-background-primary)",
        color: "var(--color-text-primary)",
      }}
    >
      <h1 style={{ fontSize: 16 }}>对话</h1>
      <p style={{ marginTop: 8, color: "var(--color-text-secondary)", fontSize: 13 }}>
        对话功能即将上线。
      </p>
    </main>
  );
}
