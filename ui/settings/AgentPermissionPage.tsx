import { SelectMenu } from "../dialog/SelectMenu";
import { useAppStore } from "../state/store";
import type { DesktopControlMode } from "../state/types";
import { desktopControlModeOf, desktopControlModes } from "../tools/permission";
import { Badge, PageHeader, SectionCard, SettingRow } from "./kit";
import { colorWithAlpha } from "../app/colorAlpha";

const fullColor = "#d94b35";

/** How far the built-in tools may act on the desktop. */
export function AgentPermissionPage() {
  const mode = useAppStore((state) => state.settings.desktopControlMode);
  const themeColor = useAppStore((state) => state.settings.themeColor);
  const updateSettings = useAppStore((state) => state.updateSettings);
  const current = desktopControlModeOf(mode);
  const isFull = current.id === "full";
  const choose = (id: DesktopControlMode) => updateSettings({ desktopControlMode: id });

  return (
    <>
      <PageHeader
        title="Agent 权限"
        desc="管理Nibbo执行桌面动作时的安全边界。Skill 负责能力，MCP 负责外部协议，这里只保留授权策略。"
        badge={<Badge text={current.label} color={isFull ? fullColor : themeColor} />}
      />
      <SectionCard
        title="桌面控制权限"
        desc="控制Nibbo是否可以读屏、移动鼠标或点击。默认权限最稳妥，完全访问只建议临时开启。"
      >
        <SettingRow label={current.label} desc={current.description} last>
          <SelectMenu
            value={current.id}
            width={150}
            title="桌面控制权限"
            style={{ color: isFull ? fullColor : "#1a1a2e", fontWeight: isFull ? 700 : 600 }}
            onChange={(e) => choose(e.target.value as DesktopControlMode)}
          >
            {desktopControlModes.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </SelectMenu>
        </SettingRow>
      </SectionCard>
      <SectionCard title="权限说明" desc="这部分决定敏感动作怎么处理，不代表具体技能是否开启。">
        <div style={{ display: "flex", flexDirection: "column", gap: 10, padding: 14 }}>
          {desktopControlModes.map((m) => {
            const selected = m.id === current.id;
            return (
              <button
                key={m.id}
                type="button"
                aria-pressed={selected}
                onClick={() => choose(m.id)}
                style={{
                  display: "block",
                  width: "100%",
                  textAlign: "left",
                  padding: "10px 12px",
                  borderRadius: 10,
                  cursor: "pointer",
                  border: selected ? `0.5px solid ${colorWithAlpha(themeColor, "66")}` : "0.5px solid rgba(0,0,0,0.08)",
                  background: selected ? colorWithAlpha(themeColor, "0f") : "#fafafa",
                }}
              >
                <span style={{ display: "flex", alignItems: "center", gap: 8 }}>
                  <span style={{ fontSize: 13, fontWeight: 800, color: m.id === "full" ? fullColor : "#1a1a2e" }}>
                    {m.label}
                  </span>
                  {selected && <span style={{ fontSize: 11, fontWeight: 700, color: themeColor }}>当前</span>}
                </span>
                <span style={{ display: "block", fontSize: 11, color: "#888", marginTop: 4, lineHeight: 1.5 }}>
                  {m.description}
                </span>
              </button>
            );
          })}
        </div>
      </SectionCard>
    </>
  );
}
