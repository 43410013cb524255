import { useState } from "react";
import { desktopTexts } from "../app/desktopTexts";
import { SkinEditor } from "../pet/SkinEditor";
import { defaultSkinImage } from "../pet/skins";
import { useAppStore } from "../state/store";
import type { AppSettings } from "../state/types";
import { Badge, PageHeader, SectionCard, SettingRow, ToggleSwitch } from "./kit";
import { fieldStyle, themeColors } from "./kitStyles";
import { useLaunchAtLogin } from "./useLaunchAtLogin";

export const notificationHint = desktopTexts.notificationHint;

type FeatureKey = "enableWeather" | "enableTodo" | "enableNotification" | "enablePetSystem" | "enablePomodoro";
const featureKeys: readonly FeatureKey[] = [
  "enableWeather",
  "enableTodo",
  "enableNotification",
  "enablePetSystem",
  "enablePomodoro",
];

function Slider({
  label,
  value,
  min,
  max,
  step,
  color,
  unit,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  color: string;
  unit: string;
  onChange(value: number): void;
}) {
  return (
    <>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
        style={{ width: 90, accentColor: color }}
      />
      <span style={{ minWidth: 40, fontSize: 12, color: "#666", textAlign: "right" }}>
        {value}
        {unit}
      </span>
    </>
  );
}

function LaunchAtLoginRow() {
  const login = useLaunchAtLogin();
  return (
    <SettingRow label="开机自启动" desc={login.description} last>
      <ToggleSwitch label="开机自启动" on={login.enabled} disabled={login.busy} onChange={login.set} />
    </SettingRow>
  );
}

/** The program's own settings: look, start behaviour and the local modules. */
export function BasicPage() {
  const settings = useAppStore((state) => state.settings);
  const updateSettings = useAppStore((state) => state.updateSettings);
  const set = (partial: Partial<AppSettings>) => updateSettings(partial);
  // Read once when the page opens; the editor keeps its own working set after that.
  const [skin, setSkin] = useState(defaultSkinImage);
  const features = featureKeys.filter((key) => settings[key] === true).length;
  const switchRow = (key: keyof AppSettings, label: string, desc: string, last = false) => (
    <SettingRow label={label} desc={desc} last={last}>
      <ToggleSwitch label={label} on={settings[key] === true} onChange={(on) => set({ [key]: on })} />
    </SettingRow>
  );

  return (
    <>
      <PageHeader
        title="基础"
        desc="Pebblo形象、显示效果、启动行为和本地功能都放在这里。这里更像应用本体设置，不混入模型或工具协议。"
        badge={<Badge text={`${settings.petSize}px · ${features}/5 功能`} color={settings.themeColor} />}
      />
      <SectionCard title="Pebblo形象" desc="支持单张图片、GIF 和 PNG 序列帧。后续 3D 形象也会放在这个区域。">
        <div style={{ padding: 14 }}>
          <SkinEditor current={skin} themeColor={settings.themeColor} onSave={setSkin} />
        </div>
      </SectionCard>
      <SectionCard title="显示效果" desc="控制Pebblo在桌面上的尺寸、透明度和高亮色。">
        <SettingRow label="主题色" desc="气泡、高亮配色">
          <div style={{ display: "flex", gap: 6 }}>
            {themeColors.map((color) => (
              <button
                key={color}
                type="button"
                aria-label={`主题色 ${color}`}
                aria-pressed={settings.themeColor === color}
                onClick={() => set({ themeColor: color })}
                style={{
                  width: 20,
                  height: 20,
                  borderRadius: "50%",
                  background: color,
                  cursor: "pointer",
                  border: settings.themeColor === color ? "2.5px solid #1a1a2e" : "2px solid transparent",
                }}
              />
            ))}
          </div>
        </SettingRow>
        <SettingRow label="形象大小" desc="Pebblo显示尺寸">
          <Slider
            label="形象大小"
            value={settings.petSize}
            min={60}
            max={200}
            step={10}
            color={settings.themeColor}
            unit="px"
            onChange={(petSize) => set({ petSize })}
          />
        </SettingRow>
        <SettingRow label="窗口透明度" desc="悬浮窗背景">
          <Slider
            label="窗口透明度"
            value={settings.opacity}
            min={30}
            max={100}
            step={5}
            color={settings.themeColor}
            unit="%"
            onChange={(opacity) => set({ opacity })}
          />
        </SettingRow>
        {switchRow("alwaysOnTop", "始终置顶", "让Pebblo保持在其他窗口上方", true)}
      </SectionCard>
      <SectionCard title="启动行为" desc="桌面应用专属设置，浏览器开发预览中不可用。">
        <LaunchAtLoginRow />
      </SectionCard>
      <SectionCard title="本地信息" desc="时间和地区信息会用于Pebblo展示、提醒和后续本地化能力。">
        {switchRow("enableWeather", "时间", "显示本地系统时间")}
        <SettingRow label="所在城市" desc="用于后续天气、日程和本地化提醒" last>
          <input
            type="text"
            aria-label="所在城市"
            placeholder="例如：南昌"
            value={settings.city}
            onChange={(e) => set({ city: e.target.value })}
            style={{ ...fieldStyle, width: 130 }}
          />
        </SettingRow>
      </SectionCard>
      <SectionCard title="效率与陪伴" desc="这些是应用内本地模块，不依赖模型平台。">
        {switchRow("enableTodo", "待办事项", "任务清单与时间提醒")}
        {switchRow("enableNotification", "系统通知", notificationHint)}
        {switchRow("enablePomodoro", "番茄钟", "25+5 专注计时 · 完成获得 EXP")}
        {switchRow("enablePetSystem", "养成系统", "心情、好感度、等级经验", true)}
      </SectionCard>
    </>
  );
}
