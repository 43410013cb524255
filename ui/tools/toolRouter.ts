// The built-in skills answer a chat message locally, before any AI request, when it plainly
// asks for one of them. The AI model never sees these tools.
import type { AppSettings, MemoryItem, MemoryKind, PomodoroState, TodoItem } from "../state/types";
import type { DesktopAction } from "./permission";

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

export async function routeToolRequest(_text: string, _context: ToolContext): Promise<ToolResult> {
  return { handled: false };
}
