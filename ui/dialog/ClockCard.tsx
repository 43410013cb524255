import { useEffect, useState } from "react";
import { useAppStore } from "../state/store";
import { hairline } from "./dialogTabs";

const timeFormat = new Intl.DateTimeFormat("zh-CN", { hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false });
const dateFormat = new Intl.DateTimeFormat("zh-CN", { year: "numeric", month: "long", day: "numeric", weekday: "long" });

function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  return (
    <div
      data-testid="clock-card"
      style={{
        display: "flex",
        alignItems: "flex-start",
        background: "rgba(255,255,255,0.95)",
        borderRadius: 12,
        padding: "12px 14px",
        border: hairline,
      }}
    >
      <div style={{ flex: 1 }}>
        <div style={{ fontSize: 12, color: "#7c8495" }}>本地系统时间</div>
        <div style={{ fontSize: 28, fontWeight: 750, lineHeight: 1, color: "#172033", marginTop: 6 }}>{timeFormat.format(now)}</div>
        <div style={{ fontSize: 12, color: "#7c8495", marginTop: 7 }}>{dateFormat.format(now)}</div>
      </div>
      <span
        style={{ borderRadius: 999, padding: "2px 8px", background: "rgba(83,74,183,0.08)", color: "#534ab7", fontSize: 11, fontWeight: 600 }}
      >
        系统
      </span>
    </div>
  );
}

/** The "天气" tab: the local time, refreshed every second while it is shown. */
export function ClockCard() {
  const enabled = useAppStore((s) => s.settings.enableWeather);
  return enabled ? <Clock /> : null;
}
