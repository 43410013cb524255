import { useState } from "react";

export interface OnboardingViewProps {
  onComplete: () => void | Promise<void>;
}

// Stands in for the guided first-run flow until it is built; it already ends the onboarding
// the real way, through the handler the app root gives it.
export function OnboardingView({ onComplete }: OnboardingViewProps) {
  const [busy, setBusy] = useState(false);

  const finish = async () => {
    setBusy(true);
    try {
      await onComplete();
    } finally {
      setBusy(false);
    }
  };

  return (
    <main
      data-testid="onboarding-view"
      style={{
        height: "100%",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 16,
        padding: 32,
        background: "var(--color-background-primary)",
        color: "var(--color-text-primary)",
        textAlign: "center",
      }}
    >
      <h1 style={{ fontSize: 22 }}>欢迎使用Pebblo</h1>
      <p style={{ color: "var(--color-text-secondary)", fontSize: 14 }}>
        你的桌面小伙伴已经准备好了。
      </p>
      <button
        type="button"
        onClick={finish}
        disabled={busy}
        style={{
          padding: "8px 24px",
          border: "none",
          borderRadius: 8,
          background: "#5b5bd6",
          color: "#ffffff",
          cursor: "pointer",
        }}
      >
        开始使用
      </button>
    </main>
  );
}
