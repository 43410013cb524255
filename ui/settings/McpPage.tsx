import { askToConfirm } from "../app/bridge";
import { listCaps } from "../state/defaults";
import { useAppStore } from "../state/store";
import type { McpServer } from "../state/types";
import { newId } from "../state/values";
import { Badge, PageHeader, SectionCard, ToggleSwitch } from "./kit";
import { fieldStyle, pillButtonStyle, plainButtonStyle } from "./kitStyles";
import { listOf, useListEditor } from "./listEditing";

export const maxMcpServers = listCaps.mcpServers;

const smallNote = { fontSize: 11, color: "#999", lineHeight: 1.6 } as const;

/** MCP server entries. They are kept as configuration only; nothing here starts a server. */
export function McpPage() {
  const servers = listOf<McpServer>(useAppStore((state) => state.settings.mcpServers));
  const themeColor = useAppStore((state) => state.settings.themeColor);
  const updateSettings = useAppStore((state) => state.updateSettings);
  const editor = useListEditor(
    servers,
    (mcpServers) => updateSettings({ mcpServers }),
    maxMcpServers,
    `最多保存 ${maxMcpServers} 个 MCP 服务。`,
  );
  const { notice, edit } = editor;
  const enabled = servers.filter((s) => s.status === "enabled").length;

  const add = () => editor.add({ id: newId(), name: "新 MCP 服务", command: "", args: "", status: "disabled" });
  const remove = async (server: McpServer) => {
    if (await askToConfirm(`删除 MCP 服务「${server.name}」？`)) editor.remove(server.id);
  };

  return (
    <>
      <PageHeader
        title="MCP"
        desc="管理外部工具协议服务。这里只保存服务配置，真正运行和授权确认会在后续 MCP 运行时接入。"
        badge={<Badge text={`${enabled}/${servers.length} 已启用`} color={themeColor} />}
      />
      <SectionCard
        title="MCP 服务"
        desc="建议先添加文件系统、浏览器或本地知识库类 MCP，执行前会补权限确认。"
        action={
          <button type="button" onClick={add} style={pillButtonStyle(true)}>
            新增
          </button>
        }
      >
        {notice && (
          <p role="status" style={{ ...smallNote, color: "#d94b35", padding: "10px 14px 0" }}>
            {notice}
          </p>
        )}
        {servers.length === 0 ? (
          <p style={{ ...smallNote, padding: 14 }}>
            暂无 MCP 服务配置。后续可以从这里接入文件系统、浏览器、本地知识库或第三方工具服务。
          </p>
        ) : (
          servers.map((server, i) => (
            <div
              key={server.id}
              data-mcp-server=""
              style={{ padding: "12px 14px", borderTop: i === 0 ? "none" : "0.5px solid rgba(0,0,0,0.05)" }}
            >
              <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr auto auto", gap: 8, alignItems: "center" }}>
                <input
                  aria-label="名称"
                  placeholder="名称"
                  value={server.name}
                  onChange={(e) => edit(server.id, { name: e.target.value })}
                  style={{ ...fieldStyle, minWidth: 0 }}
                />
                <input
                  aria-label="命令"
                  placeholder="命令，例如 npx"
                  value={server.command}
                  onChange={(e) => edit(server.id, { command: e.target.value })}
                  style={{ ...fieldStyle, minWidth: 0 }}
                />
                <ToggleSwitch
                  label="启用"
                  on={server.status === "enabled"}
                  onChange={(on) => edit(server.id, { status: on ? "enabled" : "disabled" })}
                />
                <button type="button" onClick={() => remove(server)} style={plainButtonStyle}>
                  删除
                </button>
              </div>
              <input
                aria-label="参数"
                placeholder="参数，例如 -y @modelcontextprotocol/server-filesystem ~/文档"
                value={server.args}
                onChange={(e) => edit(server.id, { args: e.target.value })}
                style={{ ...fieldStyle, width: "100%", marginTop: 8 }}
              />
              <p style={{ ...smallNote, marginTop: 6 }}>
                当前状态：{server.status === "enabled" ? "已启用配置" : "未启用"}。此处不会直接执行外部命令。
              </p>
            </div>
          ))
        )}
      </SectionCard>
    </>
  );
}
