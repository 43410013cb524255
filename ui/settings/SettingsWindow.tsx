// Placeholder for the settings window. The search box is real page state, so a hidden and
// re-shown window can be seen to keep what was typed.
export function SettingsWindow() {
  return (
    <main
      data-testid="settings-window"
      style={{
        height: "100%",
        padding: 24,
        background: "var(--color-background-primary)",
        color: "var(--color-text-primary)",
      }}
    >
      <h1 style={{ fontSize: 18 }}>设置</h1>
      <input
        type="search"
        data-testid="settings-search"
        aria-label="搜索设置"
        placeholder="搜索设置"
        style={{
          display: "block",
          width: "100%",
          maxWidth: 320,
          marginTop: 16,
          padding: "6px 10px",
          border: "1px solid var(--color-border-primary)",
          borderRadius: 6,
        }}
      />
      <p style={{ marginTop: 16, color: "var(--color-text-secondary)", fontSize: 13 }}>
        设置页面即将上线。
      </p>
    </main>
  );
}
