import { listCaps } from "../state/defaults";
import { useAppStore } from "../state/store";
import type { AgentActionLog, CronTask } from "../state/types";
import { newId } from "../state/values";
import { builtinTools } from "../tools/toolRouter";
import { Badge, PageHeader, SectionCard, SettingRow, ToggleSwitch } from "./kit";
import { fieldStyle, pillButtonStyle, plainButtonStyle, statusColors } from "./kitStyles";
import { listOf, useListEditor } from "./listEditing";

export const maxCronTasks = listCaps.cronTasks;
const shownLogs = 8;

/** The global shortcuts as the program registers them; shown only. */
export const shortcutTable: readonly { label: string; keys: readonly string[] }[] = [
  { label: "唤起 / 关闭对话框", keys: ["Ctrl", "Space"] },
  { label: "显示 / 隐藏Pebblo", keys: ["Ctrl", "Alt", "P"] },
  { label: "截图并问 AI", keys: ["Ctrl", "Shift", "A"] },
  { label: "打开待办面板", keys: ["Ctrl", "T"] },
  { label: "快速添加提醒", keys: ["Ctrl", "Shift", "R"] },
];

const smallNote = { fontSize: 11, color: "#999", lineHeight: 1.6 } as const;

function KeyCaps({ keys }: { keys: readonly string[] }) {
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
      {keys.map((key, i) => (
        <span key={key} style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
          {i > 0 && <span style={{ color: "#bbb", fontSize: 11 }}>+</span>}
          <kbd
            style={{
              fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace",
              fontSize: 11,
              padding: "2px 7px",
              borderRadius: 5,
              background: "#f3f3f5",
              color: "#444",
              border: "0.5px solid rgba(0,0,0,0.12)",
              borderBottomWidth: 2,
            }}
          >
            {key}
          </kbd>
        </span>
      ))}
    </span>
  );
}

function timeOf(timestamp: number): string {
  return new Date(timestamp).toLocaleTimeString("zh-CN", { hour: "2-digit", minute: "2-digit", hour12: false });
}

function LogEntry({ log, first }: { log: AgentActionLog; first: boolean }) {
  const pill = statusColors(log.status);
  return (
    <div data-action-log="" style={{ padding: "10px 14px", borderTop: first ? "none" : "0.5px solid rgba(0,0,0,0.05)" }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span style={{ flexShrink: 0, fontSize: 11, fontWeight: 700, color: "#1a1a2e" }}>{log.toolName}</span>
        <span
          data-status-pill=""
          style={{
            minWidth: 0,
            overflow: "hidden",
            textOverflow: "ellipsis",
            whiteSpace: "nowrap",
            fontSize: 10,
            fontWeight: 600,
            padding: "1px 7px",
            borderRadius: 999,
            ...pill,
          }}
        >
          {log.status}
        </span>
        <span style={{ marginLeft: "auto", fontSize: 11, color: "#aaa", whiteSpace: "nowrap" }}>
          {log.source === "speech" ? "轻量" : "主对话"} · {timeOf(log.timestamp)}
        </span>
      </div>
      <p
        style={{
          fontSize: 11,
          color: "#777",
          marginTop: 4,
          lineHeight: 1.5,
          display: "-webkit-box",
          WebkitLineClamp: 2,
          WebkitBoxOrient: "vertical",
          overflow: "hidden",
          overflowWrap: "anywhere",
        }}
      >
        {log.summary}
      </p>
    </div>
  );
}

/** Scheduled-task entries, the shortcuts and the latest tool actions. Nothing here runs a task. */
export function ToolsPage() {
  const tasks = listOf<CronTask>(useAppStore((state) => state.settings.cronTasks));
  const logs = useAppStore((state) => state.agentActionLogs);
  const themeColor = useAppStore((state) => state.settings.themeColor);
  const updateSettings = useAppStore((state) => state.updateSettings);
  const clearAgentActionLogs = useAppStore((state) => state.clearAgentActionLogs);
  const editor = useListEditor(
    tasks,
    (cronTasks) => updateSettings({ cronTasks }),
    maxCronTasks,
    `最多保存 ${maxCronTasks} 个自动任务。`,
  );
  const { notice, edit } = editor;
  const enabled = tasks.filter((t) => t.status === "enabled").length;

  const add = () =>
    editor.add({ id: newId(), name: "每日提醒", schedule: "0 9 * * *", prompt: "整理今天的待办并提醒我。", status: "disabled" });

  return (
    <>
      <PageHeader
        title="工具协议"
        desc="管理自动任务、快捷键和工具执行历史。Skill 与 MCP 已拆为独立设置分页，避免配置入口互相混杂。"
        badge={<Badge text={`${enabled} 项已启用`} color={themeColor} />}
      />
      <SectionCard
        title="自动任务"
        desc="Cron 计划用于后续定时提醒、总结和主动任务。"
        action={
          <button type="button" onClick={add} style={pillButtonStyle(true)}>
            新增
          </button>
        }
      >
        <p style={{ ...smallNote, padding: "10px 14px 0" }}>例如每天早上整理待办、晚上总结今天，当前先作为配置入口。</p>
        {notice && (
          <p role="status" style={{ ...smallNote, color: "#d94b35", padding: "6px 14px 0" }}>
            {notice}
          </p>
        )}
        {tasks.length === 0 ? (
          <p style={{ ...smallNote, padding: "8px 14px 14px" }}>暂无自动任务。</p>
        ) : (
          <div style={{ paddingBottom: 4 }}>
            {tasks.map((task) => (
              <div key={task.id} data-cron-task="" style={{ padding: "10px 14px" }}>
                <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
                  <input
                    aria-label="任务名称"
                    placeholder="任务名称"
                    value={task.name}
                    onChange={(e) => edit(task.id, { name: e.target.value })}
                    style={{ ...fieldStyle, flex: 1, minWidth: 0 }}
                  />
                  <input
                    aria-label="计划"
                    placeholder="0 9 * * *"
                    value={task.schedule}
                    onChange={(e) => edit(task.id, { schedule: e.target.value })}
                    style={{ ...fieldStyle, width: 120, fontFamily: "ui-monospace, Menlo, Consolas, monospace" }}
                  />
                  <ToggleSwitch
                    label="启用"
                    on={task.status === "enabled"}
                    onChange={(on) => edit(task.id, { status: on ? "enabled" : "disabled" })}
                  />
                  <button type="button" onClick={() => editor.remove(task.id)} style={plainButtonStyle}>
                    删除
                  </button>
                </div>
                <textarea
                  aria-label="任务内容"
                  rows={2}
                  placeholder="到时间后让Nibbo做什么"
                  value={task.prompt}
                  onChange={(e) => edit(task.id, { prompt: e.target.value })}
                  style={{ ...fieldStyle, display: "block", width: "100%", marginTop: 8, resize: "vertical", lineHeight: 1.5 }}
                />
              </div>
            ))}
          </div>
        )}
      </SectionCard>
      <SectionCard title="全局快捷键" desc="全局快捷键会在应用启动时注册。如果组合键被系统或其他应用占用，会自动跳过。">
        {shortcutTable.map((row, i) => (
          <SettingRow key={row.label} label={row.label} last={i === shortcutTable.length - 1}>
            <KeyCaps keys={row.keys} />
          </SettingRow>
        ))}
      </SectionCard>
      <SectionCard
        title="Agent 执行历史"
        desc="最近 80 条工具调用与授权结果。"
        action={
          <button
            type="button"
            disabled={logs.length === 0}
            onClick={clearAgentActionLogs}
            style={{ ...plainButtonStyle, opacity: logs.length === 0 ? 0.45 : 1, cursor: logs.length === 0 ? "default" : "pointer" }}
          >
            清空
          </button>
        }
      >
        {logs.length === 0 ? (
          <p style={{ ...smallNote, padding: 14 }}>暂无工具执行记录。</p>
        ) : (
          logs.slice(0, shownLogs).map((log, i) => <LogEntry key={log.id} log={log} first={i === 0} />)
        )}
      </SectionCard>
      <p data-testid="tool-list" style={{ fontSize: 11, color: "#999", lineHeight: 1.7 }}>
        当前已接入工具：{builtinTools.map((t) => t.name).join(" · ")}。Cron 目前是配置入口，真正执行会接入权限确认和运行时日志。
      </p>
    </>
  );
}
