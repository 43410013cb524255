import type { TodoItem } from "../state/types";

/** The to-do's due time; a stored 0, like a `notifiedAt` of 0, means none. */
export function dueTimeOf(t: TodoItem): number | undefined {
  return t.dueAt === undefined || t.dueAt === 0 ? undefined : t.dueAt;
}
