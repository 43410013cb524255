// The MCP and task lists are edited in place, one field at a time; these keep the edits to
// copies so the store always gets a new list.

/** A stored list, or an empty one where an imported value is something else. */
export function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

export function replaceById<T extends { id: string }>(list: readonly T[], id: string, change: Partial<T>): T[] {
  return list.map((item) => (item.id === id ? { ...item, ...change } : item));
}

export function removeById<T extends { id: string }>(list: readonly T[], id: string): T[] {
  return list.filter((item) => item.id !== id);
}
