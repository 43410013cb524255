import { vi } from "vitest";
import { setBridgeForTests, type PebbloShell } from "../../app/bridge";

export type Permission = "default" | "granted" | "denied";

/** The page's Notification object as the web view gives it: a permission, a request, a constructor. */
export function installNotification(permission: Permission, requestAnswer: Permission = "denied") {
  const shown: Array<{ title: string; options: unknown }> = [];
  const requestPermission = vi.fn(async () => requestAnswer);
  class FakeNotification {
    static permission = permission;
    static requestPermission = requestPermission;
    constructor(title: string, options?: unknown) {
      shown.push({ title, options });
    }
  }
  vi.stubGlobal("Notification", FakeNotification);
  return { shown, requestPermission };
}

/** The shell's command bridge, every command answered by `answer`. */
export function installShell(answer: () => Promise<unknown>) {
  const invoke = vi.fn<PebbloShell["invoke"]>(answer);
  setBridgeForTests({ invoke, listen: async () => () => {} });
  return invoke;
}
