// The built-in skills answer a chat message locally, before any AI request, when it plainly
// asks for one of them. The AI model never sees these tools.
import type { AppSettings, MemoryItem, MemoryKind, PomodoroState, SkillId, TodoItem } from "../state/types";
import { runDesktopTool, runScreenshotTool, runWindowTool } from "./desktopTools";
import { runGithubRepoTool, runWebSearchTool } from "./networkTools";
import type { DesktopAction } from "./permission";
import { runMemoryTool, runPomodoroTool, runTodoTool } from "./storeTools";

/** One row of the tool list shown on the settings page. */
export interface ToolInfo {
  name: string;
  description: string;
  /** Shown in the list only: whether an action is asked is up to the permission policy. */
  requiresConfirmation: boolean;
}

export interface ToolContext {
  todos: TodoItem[];
  memories: MemoryItem[];
  pomodoro: PomodoroState;
  settings: AppSettings;
  addTodo(text: string, dueAt?: number): void;
  addMemory(content: string, kind?: MemoryKind, confidence?: number): void;
  startPomodoro(): void;
  /** Toggles between running and paused. */
  pausePomodoro(): void;
  resetPomodoro(): void;
  confirmDesktopAction?(question: string, action: DesktopAction): Promise<boolean>;
}

export interface ToolResult {
  handled: boolean;
  /** Absent when the action was refused or cancelled: such a result is shown but not logged. */
  name?: string;
  audit?: string;
  reply?: string;
  exp?: number;
  openTab?: "todo" | "pomodoro";
  petEvent?: string;
}

/** In this order on the settings page. */
export const builtinTools: readonly ToolInfo[] = [
  { name: "todo.add", description: "添加待办或提醒", requiresConfirmation: false },
  { name: "todo.list", description: "查看未完成待办", requiresConfirmation: false },
  { name: "pomodoro.control", description: "开始、暂停、继续、重置或查询番茄钟", requiresConfirmation: false },
  { name: "memory.add", description: "在用户明确要求时写入长期记忆", requiresConfirmation: false },
  { name: "memory.list", description: "查看当前长期记忆摘要", requiresConfirmation: false },
  { name: "window.open", description: "打开设置、对话或待办窗口", requiresConfirmation: false },
  { name: "screenshot.capture", description: "触发截图并交给对话窗口分析", requiresConfirmation: false },
  { name: "desktop.screen", description: "查询屏幕尺寸或鼠标位置", requiresConfirmation: false },
  { name: "desktop.mouse", description: "按权限移动鼠标或单击", requiresConfirmation: true },
  { name: "web.search", description: "通过服务器搜索网页并返回来源", requiresConfirmation: false },
  { name: "github.repo", description: "搜索 GitHub 仓库并读取公开 README、Release 和项目元数据", requiresConfirmation: false },
];

export function isSkillEnabled(context: Pick<ToolContext, "settings">, skill: SkillId): boolean {
  return context.settings.enabledSkills.includes(skill);
}

type Tool = (text: string, context: ToolContext) => ToolResult | Promise<ToolResult>;

// Order is behaviour: the first skill that recognises a message answers it. A GitHub request
// usually also reads as a web search, so with both skills on the GitHub tool goes first.
const skillOrder: ReadonlyArray<[SkillId, Tool]> = [
  ["window", runWindowTool],
  ["screenshot", runScreenshotTool],
  ["desktop", runDesktopTool],
  ["webSearch", async (text, context) => {
    if (isSkillEnabled(context, "githubRepo")) {
      const github = await runGithubRepoTool(text, context);
      if (github.handled) return github;
    }
    return runWebSearchTool(text, context);
  }],
  ["githubRepo", runGithubRepoTool],
  ["memory", runMemoryTool],
  ["pomodoro", runPomodoroTool],
  ["todo", runTodoTool],
];

/**
 * Answers the message with the first enabled skill that recognises it. Failed commands and
 * requests become handled results; a skill that does not recognise the message changes nothing.
 */
export async function routeToolRequest(text: string, context: ToolContext): Promise<ToolResult> {
  const trimmed = text.trim();
  if (trimmed === "") return { handled: false };
  for (const [skill, tool] of skillOrder) {
    if (!isSkillEnabled(context, skill)) continue;
    const result = await tool(trimmed, context);
    if (result.handled) return result;
  }
  return { handled: false };
}

const mainDialogPatterns = [
  /(截图|截屏|屏幕).*?(分析|看看|识别|问)/u,
  /(屏幕|显示器).*(多大|尺寸|分辨率|大小)/u,
  /(鼠标|光标).*(在哪|位置|坐标)/u,
  /(点击|单击|点一下|移动|移到|移动鼠标|把鼠标)/u,
];

/**
 * Whether a request from the speech bubble must go to the dialog window, where a desktop
 * action can be confirmed and a screenshot analysed. The enabled skills do not matter here.
 */
export function needsMainDialog(text: string): boolean {
  const trimmed = text.trim();
  if (trimmed === "") return false;
  return mainDialogPatterns.some((pattern) => pattern.test(trimmed));
}
