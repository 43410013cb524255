// The pomodoro tab of the dialog. The mounted panel is also what counts the time down: the
// dialog hides rather than closes, so a panel left on this tab keeps counting while hidden.
import { type CSSProperties, useCallback, useEffect, useRef } from "react";
import { useAppStore } from "../state/store";
import { clockText, filledDots, finishPomodoro, groupNumber, phaseColor, phaseLabels, progressPercent } from "./pomodoro";

const tickMs = 1000;
const radius = 54;
const circumference = 2 * Math.PI * radius;

function button(background: string, color: string): CSSProperties {
  return { border: "none", borderRadius: 10, padding: "8px 18px", fontSize: 13, fontWeight: 600, color, background, cursor: "pointer" };
}

export function PomodoroPanel() {
  const pomodoro = useAppStore((s) => s.pomodoro);
  const themeColor = useAppStore((s) => s.settings.themeColor);
  const timer = useRef<number | undefined>(undefined);

  const stop = useCallback(() => {
    window.clearInterval(timer.current);
    timer.current = undefined;
  }, []);

  // A phase of N seconds ends on the N-th tick, so 00:00 is never shown; each tick reads the
  // store as it is now, not as it was when the interval started.
  useEffect(() => {
    stop();
    if (!pomodoro.running) return;
    timer.current = window.setInterval(() => {
      const store = useAppStore.getState();
      if (store.pomodoro.seconds <= 1) {
        stop();
        finishPomodoro(store).catch((error: unknown) => console.warn("番茄钟通知失败:", error));
      } else {
        store.tickPomodoro();
      }
    }, tickMs);
    return stop;
  }, [pomodoro.running, pomodoro.phase, stop]);

  const color = phaseColor(pomodoro, themeColor);
  const progress = progressPercent(pomodoro);
  const dots = filledDots(pomodoro);
  const { startPomodoro, pausePomodoro, resetPomodoro } = useAppStore.getState();
  const reset = () => {
    stop();
    resetPomodoro();
  };

  return (
    <div data-testid="pomodoro-panel" style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 14, paddingTop: 10 }}>
      <div style={{ position: "relative", width: 140, height: 140 }}>
        <svg width={140} height={140} style={{ transform: "rotate(-90deg)" }}>
          <circle cx={70} cy={70} r={radius} fill="none" stroke="rgba(0,0,0,0.06)" strokeWidth={8} />
          <circle
            data-testid="pomodoro-arc"
            cx={70}
            cy={70}
            r={radius}
            fill="none"
            stroke={color}
            strokeWidth={8}
            strokeLinecap="round"
            strokeDasharray={circumference}
            strokeDashoffset={circumference * (1 - progress / 100)}
            style={{ transition: "stroke-dashoffset 0.8s, stroke 0.4s" }}
          />
        </svg>
        <div style={{ position: "absolute", inset: 0, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 4 }}>
          <span data-testid="pomodoro-clock" style={{ fontSize: 28, fontWeight: 700, fontVariantNumeric: "tabular-nums" }}>
            {clockText(pomodoro.seconds)}
          </span>
          <span style={{ fontSize: 12, color: "#888" }}>{phaseLabels[pomodoro.phase]}</span>
        </div>
      </div>

      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        {[0, 1, 2, 3].map((i) => (
          <span
            key={i}
            data-testid="pomodoro-dot"
            data-filled={i < dots}
            style={{ width: 8, height: 8, borderRadius: "50%", background: i < dots ? color : "rgba(0,0,0,0.1)" }}
          />
        ))}
        <span style={{ fontSize: 12, color: "#888", marginLeft: 4 }}>第 {groupNumber(pomodoro.round)} 组</span>
      </div>

      <div style={{ display: "flex", gap: 10 }}>
        {pomodoro.phase === "idle" ? (
          <button type="button" onClick={startPomodoro} style={button(themeColor, "#fff")}>
            开始专注
          </button>
        ) : (
          <>
            <button type="button" onClick={pausePomodoro} style={button(color, "#fff")}>
              {pomodoro.running ? "⏸ 暂停" : "▶ 继续"}
            </button>
            <button type="button" onClick={reset} style={button("rgba(0,0,0,0.06)", "#555")}>
              重置
            </button>
          </>
        )}
      </div>

      {pomodoro.round > 0 && (
        <div style={{ fontSize: 12, color: "#888" }}>
          今日完成 {pomodoro.round} 个番茄 🍅 · +{pomodoro.round * 30} EXP
        </div>
      )}
    </div>
  );
}
