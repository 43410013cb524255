// The local tools answer a chat message before the AI does. The router itself arrives with
// the built-in skills; until then nothing is handled here and every message goes to the AI.
import type { AppSettings, MemoryItem, MemoryKind, PomodoroState, TodoItem } from "../state/types";
import type { DesktopAction } from "../tools/permission";

export interface ToolContext {
  todos: TodoItem[];
  memories: MemoryItem[];
  pomodoro: PomodoroState;
  settings: AppSettings;
  addTodo(text: string, dueAt?: number): void;
  addMemory(content: string, kind?: MemoryKind, confidence?: number): void;
  startPomodoro(): void;
  pausePomodoro(): void;
  resetPomodoro(): void;
  confirmDesktopAction?(question: string, action: DesktopAction): Promise<boolean>;
}

export interface ToolResult {
  handled: boolean;
  name?: string;
  audit?: string;
  reply?: string;
  exp?: number;
  openTab?: "todo" | "pomodoro";
  petEvent?: string;
}

export async function routeToolRequest(_text: string, _context: ToolContext): Promise<ToolResult> {
  return { handled: false };
}
