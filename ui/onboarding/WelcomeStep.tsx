import { primaryButtonStyle } from "./onboardingStyles";
import { StepHeading } from "./StepHeading";

const tiles: readonly [string, string][] = [
  ["对话", "双击Pebblo唤起聊天窗口"],
  ["待办", "记录任务和本地提醒"],
  ["养成", "互动会提升经验和好感"],
  ["形象", "后续可上传图片或序列帧"],
];

export function WelcomeStep({ color, onNext }: { color: string; onNext(): void }) {
  return (
    <>
      <StepHeading
        eyebrow="Pebblo"
        title="先把你的桌面伙伴启动起来"
        text="它会以一个小悬浮窗留在桌面上，之后可以继续接入 AI 对话、待办提醒、天气和番茄钟。现在先完成最小启动配置。"
      />
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 10, margin: "20px 0 22px" }}>
        {tiles.map(([label, line]) => (
          <div
            key={label}
            style={{ padding: "12px 12px", borderRadius: 8, background: "#F7F8FB", border: "1px solid rgba(17,24,39,0.06)" }}
          >
            <div style={{ fontSize: 14, fontWeight: 700 }}>{label}</div>
            <div style={{ fontSize: 12, color: "#626b7a", marginTop: 4, lineHeight: 1.5 }}>{line}</div>
          </div>
        ))}
      </div>
      <button type="button" onClick={onNext} style={primaryButtonStyle(color)}>
        开始配置
      </button>
    </>
  );
}
