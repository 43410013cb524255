// The MCP and task lists are edited in place, one field at a time, and every edit stores a new
// list at once.
import { useState } from "react";

/** A stored list, or an empty one where an imported value is something else. */
export function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

export interface ListEditor<T> {
  /** Shown in the card when an add was refused. */
  notice: string;
  add(item: T): void;
  edit(id: string, change: Partial<T>): void;
  remove(id: string): void;
}

/**
 * Adds stop at `max` with `full` as the card's notice: a backup import would cut a longer
 * list, so the page never makes one.
 */
export function useListEditor<T extends { id: string }>(
  list: readonly T[],
  store: (next: T[]) => void,
  max: number,
  full: string,
): ListEditor<T> {
  const [notice, setNotice] = useState("");
  return {
    notice,
    add(item) {
      if (list.length >= max) {
        setNotice(full);
        return;
      }
      setNotice("");
      store([...list, item]);
    },
    edit(id, change) {
      store(list.map((item) => (item.id === id ? { ...item, ...change } : item)));
    },
    remove(id) {
      setNotice("");
      store(list.filter((item) => item.id !== id));
    },
  };
}
