import { makePetEvent } from "../factories";
import { isNumber, newId } from "../values";
import type { AppState, TodoItem } from "../types";
import type { Change } from "./change";

/** Builds a to-do in its stored key order; absent times stay absent. */
function todoRecord(t: TodoItem): TodoItem {
  return {
    id: t.id,
    text: t.text,
    done: t.done,
    ...(t.dueAt !== undefined ? { dueAt: t.dueAt } : {}),
    createdAt: t.createdAt,
    ...(t.notifiedAt !== undefined ? { notifiedAt: t.notifiedAt } : {}),
  };
}

function editTodo(s: AppState, todoId: string, edit: (t: TodoItem) => TodoItem): TodoItem[] {
  return s.todos.map((t) => (t.id === todoId ? todoRecord(edit(t)) : t));
}

export function addTodo(s: AppState, text: string, dueAt?: number): Change {
  const todo = todoRecord({
    id: newId(),
    text,
    done: false,
    dueAt: isNumber(dueAt) ? dueAt : undefined,
    createdAt: Date.now(),
  });
  return { todos: [...s.todos, todo] };
}

export function toggleTodo(s: AppState, todoId: string): Change {
  const todo = s.todos.find((t) => t.id === todoId);
  if (!todo) return null;
  const todos = editTodo(s, todoId, (t) => ({ ...t, done: !t.done }));
  if (todo.done) return { todos };
  return {
    todos,
    petStats: {
      ...s.petStats,
      mood: Math.min(100, s.petStats.mood + 4),
      affection: Math.min(100, s.petStats.affection + 1),
    },
    petEvent: makePetEvent("任务完成！经验和心情都涨了一点～"),
  };
}

export function removeTodo(s: AppState, todoId: string): Change {
  return { todos: s.todos.filter((t) => t.id !== todoId) };
}

export function markTodoNotified(s: AppState, todoId: string): Change {
  return markTodosNotified(s, [todoId]);
}

/**
 * The catch-up marks all its to-dos in one write: one write per to-do rewrote the whole state
 * hundreds of times at a start after a long absence.
 */
export function markTodosNotified(s: AppState, todoIds: readonly string[]): Change {
  const ids = new Set(todoIds);
  const now = Date.now();
  let marked = false;
  const todos = s.todos.map((t) => {
    if (!ids.has(t.id) || t.notifiedAt) return t;
    marked = true;
    return todoRecord({ ...t, notifiedAt: now });
  });
  return marked ? { todos } : null;
}

export function snoozeTodo(s: AppState, todoId: string, minutes: number = 10): Change {
  const dueAt = Date.now() + minutes * 60000;
  return {
    todos: editTodo(s, todoId, (t) => ({ ...t, dueAt, notifiedAt: undefined })),
    petEvent: makePetEvent(`已推迟 ${minutes} 分钟提醒`),
  };
}
