// One to-do of the panel: its check box, text, due line with marks, snooze and remove buttons.
import type { CSSProperties } from "react";
import { useAppStore } from "../state/store";
import type { TodoItem } from "../state/types";
import { formatTodoDue } from "./formatDue";
import { reminderScheduler } from "./reminderScheduler";
import { dueTimeOf } from "./todoDue";
import { colorWithAlpha } from "../app/colorAlpha";

const ink = "#1a1a2e";
const overdueRed = "#e74c3c";

export interface TodoMarks {
  overdue: boolean;
  notified: boolean;
}

export function marksOf(t: TodoItem, now: number): TodoMarks {
  const due = dueTimeOf(t);
  return {
    overdue: !t.done && due !== undefined && due < now,
    notified: !t.done && Boolean(t.notifiedAt),
  };
}

function dueLine(due: number, marks: TodoMarks): string {
  return `🕐 ${formatTodoDue(due)}${marks.overdue ? " · 已过期" : ""}${marks.notified ? " · 已提醒" : ""}`;
}

const plainButton: CSSProperties = { border: "none", background: "none", padding: 0, cursor: "pointer" };

export function TodoRow({ todo, now, color }: { todo: TodoItem; now: number; color: string }) {
  const toggleTodo = useAppStore((s) => s.toggleTodo);
  const removeTodo = useAppStore((s) => s.removeTodo);
  const snoozeTodo = useAppStore((s) => s.snoozeTodo);
  const due = dueTimeOf(todo);
  const marks = marksOf(todo, now);
  const { done } = todo;

  return (
    <div
      data-testid="todo-row"
      style={{
        display: "flex",
        alignItems: "flex-start",
        gap: 8,
        padding: "8px 10px",
        borderRadius: 8,
        border: "0.5px solid rgba(0,0,0,0.06)",
        background: done ? "rgba(0,0,0,0.02)" : "#fff",
      }}
    >
      <button
        type="button"
        role="checkbox"
        aria-checked={done}
        aria-label={done ? "标记为未完成" : "标记为已完成"}
        onClick={() => {
          toggleTodo(todo.id);
          reminderScheduler.cancel(todo.id);
        }}
        style={{
          width: 18,
          height: 18,
          flexShrink: 0,
          boxSizing: "border-box",
          borderRadius: "50%",
          border: `2px solid ${done ? color : "rgba(0,0,0,0.2)"}`,
          background: done ? color : "transparent",
          color: "#fff",
          fontSize: 10,
          fontWeight: 700,
          lineHeight: 1,
          padding: 0,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          cursor: "pointer",
        }}
      >
        {done ? "✓" : null}
      </button>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div
          data-testid="todo-text"
          style={{
            fontSize: 13,
            lineHeight: 1.4,
            overflowWrap: "anywhere",
            color: done ? "#bbb" : ink,
            textDecoration: done ? "line-through" : "none",
          }}
        >
          {todo.text}
        </div>
        {due !== undefined ? (
          <div data-testid="todo-due" style={{ fontSize: 11, marginTop: 2, color: marks.overdue ? overdueRed : "#aaa" }}>
            {dueLine(due, marks)}
          </div>
        ) : null}
        {marks.notified ? (
          <button
            type="button"
            onClick={() => {
              reminderScheduler.cancel(todo.id);
              snoozeTodo(todo.id, 10);
            }}
            style={{
              display: "block",
              marginTop: 5,
              fontSize: 11,
              color,
              border: `0.5px solid ${color}`,
              background: colorWithAlpha(color, "12"),
              borderRadius: 6,
              padding: "2px 7px",
              cursor: "pointer",
            }}
          >
            10 分钟后提醒
          </button>
        ) : null}
      </div>
      <button
        type="button"
        aria-label="删除待办"
        title="删除"
        onClick={() => {
          removeTodo(todo.id);
          reminderScheduler.cancel(todo.id);
        }}
        style={{ ...plainButton, fontSize: 14, color: "#ddd", lineHeight: 1.4 }}
      >
        ✕
      </button>
    </div>
  );
}
