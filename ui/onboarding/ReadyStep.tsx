import { useRef, useState } from "react";
import { useAppStore } from "../state/store";
import { personaCards } from "./onboardingData";
import { primaryButtonStyle } from "./onboardingStyles";
import { StepHeading } from "./StepHeading";

// Long enough for the pet window to see the stored flag before this window closes.
const handOverMs = 260;

export function ReadyStep({ onDone }: { onDone(): void | Promise<void> }) {
  const settings = useAppStore((state) => state.settings);
  const [starting, setStarting] = useState(false);
  const started = useRef(false);
  const persona = personaCards.find((c) => c.id === settings.personality)?.name ?? "活泼可爱";
  const rows: [string, string][] = [
    ["Pebblo名称", settings.petName || "Nibbo"],
    ["人格风格", persona],
    ["AI Key", settings.apiKey ? "已填写" : "稍后设置"],
    ["主题色", settings.themeColor],
  ];

  const start = () => {
    // Stays set: the window closes once the onboarding has finished.
    if (started.current) return;
    started.current = true;
    setStarting(true);
    useAppStore.getState().updateSettings({ onboardingDone: true });
    setTimeout(() => void onDone(), handOverMs);
  };

  return (
    <>
      <StepHeading
        eyebrow="Ready"
        title={`${settings.petName || "Pebblo"} 已经准备好了`}
        text="启动后会进入Pebblo悬浮窗。对话、天气、待办和番茄钟都可以继续从设置页逐步补齐。"
      />
      <dl style={{ margin: "20px 0 22px", padding: "4px 14px", borderRadius: 8, background: "#F7F8FB" }}>
        {rows.map(([label, value], i) => (
          <div
            key={label}
            style={{
              display: "flex",
              justifyContent: "space-between",
              // A Latin-only value takes a Latin font with a shorter line box than the Chinese
              // label beside it; lined up by their tops the two would sit on different baselines.
              alignItems: "baseline",
              gap: 12,
              padding: "10px 0",
              fontSize: 14,
              borderTop: i === 0 ? "none" : "1px solid rgba(17,24,39,0.06)",
            }}
          >
            <dt style={{ color: "#626b7a" }}>{label}</dt>
            <dd style={{ fontWeight: 700, overflowWrap: "anywhere", textAlign: "right" }}>{value}</dd>
          </div>
        ))}
      </dl>
      <button type="button" onClick={start} disabled={starting} style={primaryButtonStyle(settings.themeColor)}>
        {starting ? "正在启动..." : "进入Pebblo"}
      </button>
    </>
  );
}
