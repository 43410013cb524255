import { vi } from "vitest";
import { setBridgeForTests, type PebbloShell } from "../../app/bridge";

export type Permission = "default" | "granted" | "denied";

// What the installed shell does with a notification the page shows: it tells the page the
// outcome as the real shell does, once the desktop has answered.
let onShown: ((options: unknown) => void) | null = null;

/** The page's Notification object as the web view gives it: a permission, a request, a constructor. */
export function installNotification(permission: Permission, requestAnswer: Permission = "denied") {
  const shown: Array<{ title: string; options: unknown }> = [];
  const requestPermission = vi.fn(async () => requestAnswer);
  class FakeNotification {
    static permission = permission;
    static requestPermission = requestPermission;
    constructor(title: string, options?: unknown) {
      shown.push({ title, options });
      onShown?.(options);
    }
  }
  vi.stubGlobal("Notification", FakeNotification);
  return { shown, requestPermission };
}

type Listener = Parameters<PebbloShell["listen"]>[1];

/**
 * The shell's command bridge, every command answered by `answer`, and every notification by
 * `outcome`: null when the desktop took it, an error text when it did not.
 */
export function installShell(answer: () => Promise<unknown>, outcome: () => string | null = () => null) {
  const invoke = vi.fn<PebbloShell["invoke"]>(answer);
  const listeners = new Map<string, Set<Listener>>();
  setBridgeForTests({
    invoke,
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set<Listener>();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  });
  onShown = (options) => {
    const tag = (options as { tag?: unknown } | undefined)?.tag;
    const error = outcome();
    queueMicrotask(() => {
      for (const handler of [...(listeners.get("notification-result") ?? [])])
        handler({ event: "notification-result", payload: { tag, error } });
    });
  };
  return invoke;
}
