// The settings window's navigation, in the order shown. A page is added by giving its row its
// component; the window needs nothing else.
import { AgentPermissionPage } from "./AgentPermissionPage";
import { AiModelPage } from "./AiModelPage";
import { BasicPage } from "./BasicPage";
import { DataPage } from "./DataPage";
import { McpPage } from "./McpPage";
import { MemoryPersonaPage } from "./MemoryPersonaPage";
import { SkillsPage } from "./SkillsPage";
import { ToolsPage } from "./ToolsPage";
import type { SettingsPageEntry } from "./pageTypes";

export const settingsPages: readonly SettingsPageEntry[] = [
  { id: "basic", icon: "🏠", label: "基础", Page: BasicPage },
  { id: "ai", icon: "🤖", label: "AI 模型", Page: AiModelPage },
  { id: "agent", icon: "🛡️", label: "Agent 权限", Page: AgentPermissionPage },
  { id: "skills", icon: "🧩", label: "Skill", Page: SkillsPage },
  { id: "mcp", icon: "🔌", label: "MCP", Page: McpPage },
  { id: "memory", icon: "🧠", label: "记忆与人格", Page: MemoryPersonaPage },
  { id: "tools", icon: "⌘", label: "工具协议", Page: ToolsPage },
  { id: "data", icon: "💾", label: "数据与更新", Page: DataPage },
];
