// "数据与更新": what this device stores, backup and restore, clean-up, the version line and
// the update panel.
import { useEffect, useRef, useState } from "react";
import { askToConfirm, invoke, isInApp } from "../app/bridge";
import { useAppStore } from "../state/store";
import { exportBackup, importBackupFile, resetEverything } from "./dataActions";
import { Badge, PageHeader, SectionCard, SettingRow } from "./kit";
import { plainButtonStyle } from "./kitStyles";
import type { SettingsPageProps } from "./pageTypes";
import { UpdatePanel } from "./UpdatePanel";

const buildVersion: string = __PEBBLO_VERSION__;

const dangerButton = { ...plainButtonStyle, color: "#e74c3c", border: "0.5px solid #e74c3c" };

const cleanUps = [
  { label: "清除对话记录", desc: "保留待办和养成数据", button: "清当前", question: "确认清除当前会话的对话记录？", action: "clear" },
  { label: "清空所有会话", desc: "保留待办、设置和养成数据", button: "清空", question: "确认清空所有会话和对话记录？\n此操作不可撤销。", action: "clearAll" },
  { label: "重置养成数据", desc: "Pebblo回到 Lv.1，并重置番茄钟", button: "重置", question: "确认重置养成数据？\n对话、待办和设置会保留。", action: "pet" },
  { label: "恢复初始状态", desc: "清空所有本地数据并重新开始引导", button: "初始化", question: "确认恢复初始状态？\n会清空对话、待办、设置和养成数据，此操作不可撤销。", action: "reset" },
] as const;

/** The identity's version inside the program, the UI build's own in a plain browser. */
function useAppVersion(): string {
  const [version, setVersion] = useState(buildVersion);
  useEffect(() => {
    if (!isInApp()) return;
    let live = true;
    invoke<string>("app.version").then(
      (v) => {
        if (live && typeof v === "string") setVersion(v);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}

function Tile({ icon, value, label }: { icon: string; value: string | number; label: string }) {
  return (
    <div
      style={{
        flex: 1,
        minWidth: 0,
        background: "#fff",
        borderRadius: 12,
        border: "0.5px solid rgba(0,0,0,0.08)",
        padding: "12px 8px",
        textAlign: "center",
      }}
    >
      <div style={{ fontSize: 20 }}>{icon}</div>
      <div style={{ fontSize: 18, fontWeight: 700, color: "#1a1a2e", marginTop: 4 }}>{value}</div>
      <div style={{ fontSize: 11, color: "#aaa", marginTop: 2 }}>{label}</div>
    </div>
  );
}

export function DataPage({ showSavedTick }: SettingsPageProps) {
  const themeColor = useAppStore((s) => s.settings.themeColor);
  const sessions = useAppStore((s) => s.sessions);
  const messages = useAppStore((s) => s.messages);
  const todoCount = useAppStore((s) => s.todos.length);
  const level = useAppStore((s) => s.petStats.level);
  const affection = useAppStore((s) => s.petStats.affection);
  const version = useAppVersion();
  const fileInput = useRef<HTMLInputElement>(null);

  const inSessions = sessions.reduce((sum, session) => sum + session.messages.length, 0);
  const messageCount = inSessions === 0 ? messages.length : inSessions;

  const runCleanUp = async (action: (typeof cleanUps)[number]["action"], question: string) => {
    if (!(await askToConfirm(question))) return;
    const store = useAppStore.getState();
    if (action === "clear") store.clearMessages();
    else if (action === "clearAll") store.clearAllSessions();
    else if (action === "pet") store.resetPetStats();
    else await resetEverything();
  };

  const onFile = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Emptied so the same file can be chosen again.
    input.value = "";
    if (!file) return;
    if ((await importBackupFile(file)) === "imported") showSavedTick();
  };

  return (
    <>
      <PageHeader
        title="数据与更新"
        desc="备份、恢复、清理本机数据，并检查应用内版本更新。这里的统计只反映当前设备保存的数据。"
        badge={<Badge text="本地数据" color={themeColor} />}
      />
      <div data-testid="data-tiles" style={{ display: "flex", gap: 10, marginBottom: 16 }}>
        <Tile icon="💬" value={messageCount} label="对话数" />
        <Tile icon="✅" value={todoCount} label="待办数" />
        <Tile icon="⭐" value={`Lv.${level}`} label="等级" />
        <Tile icon="🔥" value={affection} label="好感度" />
      </div>

      <SectionCard title="备份与迁移" desc="默认导出不包含 API Key；含密钥备份只适合迁移到自己的设备。">
        <SettingRow label="导出数据" desc="默认不包含 API Key，适合日常备份或分享排查">
          <button type="button" style={plainButtonStyle} onClick={() => void exportBackup(false)}>
            导出
          </button>
          <button type="button" style={plainButtonStyle} onClick={() => void exportBackup(true)}>
            含密钥
          </button>
        </SettingRow>
        <SettingRow label="导入数据" desc="从备份 JSON 恢复对话、待办、设置" last>
          <button type="button" style={plainButtonStyle} onClick={() => fileInput.current?.click()}>
            导入
          </button>
          <input
            ref={fileInput}
            type="file"
            accept="application/json,.json"
            aria-label="选择备份文件"
            style={{ display: "none" }}
            onChange={(e) => void onFile(e.currentTarget)}
          />
        </SettingRow>
      </SectionCard>

      <SectionCard title="清理数据" desc="这些操作会删除本地内容，请确认后再执行。">
        {cleanUps.map((c, i) => (
          <SettingRow key={c.action} label={c.label} desc={c.desc} last={i === cleanUps.length - 1}>
            <button type="button" style={dangerButton} onClick={() => void runCleanUp(c.action, c.question)}>
              {c.button}
            </button>
          </SettingRow>
        ))}
      </SectionCard>

      <p style={{ fontSize: 11, color: "#ccc", textAlign: "center", margin: "4px 0 16px" }}>
        {`Pebblo全能助手 v${version} · 所有数据存储在本地`}
      </p>
      <UpdatePanel />
    </>
  );
}
