// Stand-ins for the to-do and pomodoro panels, which come with their own features; the tabs
// already show the store's numbers so switching to them is never a blank page.
import { useAppStore } from "../state/store";

const note = { fontSize: 12, color: "#999", lineHeight: 1.8 } as const;

export function TodoPanel() {
  const open = useAppStore((s) => s.todos.filter((t) => !t.done).length);
  return (
    <div data-testid="todo-panel" style={note}>
      待办面板即将上线。当前有 {open} 项未完成的待办。
    </div>
  );
}
