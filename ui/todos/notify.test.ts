// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../app/bridge";
import { ensureNotificationPermission, notify } from "./notify";
import { installNotification, installShell, type Permission } from "./testing/fakeNotification";

afterEach(() => {
  vi.unstubAllGlobals();
  setBridgeForTests(null);
});

describe("ensureNotificationPermission", () => {
  it.each<[string, Permission, boolean | null, Permission, boolean, boolean]>([
    // name, page permission, shell answer (null: not in the shell), request answer, asked, result
    ["default, the shell allows: no question", "default", true, "denied", false, true],
    ["default, the shell refuses: asks", "default", false, "granted", true, true],
    ["default, the shell refuses, the request too", "default", false, "denied", true, false],
    ["granted: neither shell nor user asked", "granted", null, "denied", false, true],
    ["denied: asks again and stays refused", "denied", null, "denied", true, false],
    ["denied, the new request grants", "denied", null, "granted", true, true],
    ["default in a plain browser: the page asks", "default", null, "granted", true, true],
  ])("%s", async (_name, permission, shell, request, asked, result) => {
    const { requestPermission } = installNotification(permission, request);
    const invoke = shell === null ? null : installShell(async () => shell);
    expect(await ensureNotificationPermission()).toBe(result);
    expect(requestPermission).toHaveBeenCalledTimes(asked ? 1 : 0);
    if (invoke && permission === "default") expect(invoke).toHaveBeenCalledWith("notification.is_permission_granted", {});
    if (invoke && permission !== "default") expect(invoke).not.toHaveBeenCalled();
  });

  it("is false without a Notification object", async () => {
    expect(await ensureNotificationPermission()).toBe(false);
  });
});

describe("notify", () => {
  it("shows exactly the title and body, nothing else", async () => {
    const { shown } = installNotification("default");
    installShell(async () => true);
    await notify("待办提醒", "喝水 <b>&</b>");
    // The tag only names the notification in the shell's answer.
    expect(shown).toEqual([
      { title: "待办提醒", options: { body: "喝水 <b>&</b>", tag: expect.stringMatching(/^pebblo-[0-9a-f-]{36}$/) } },
    ]);
  });

  it("fails with the shell's error when the desktop did not take the notification", async () => {
    const { shown } = installNotification("granted");
    installShell(async () => true, () => "显示通知失败：没有通知服务");
    await expect(notify("Pebblo提醒 🔔", "开会")).rejects.toThrow("显示通知失败：没有通知服务");
    expect(shown).toHaveLength(1);
  });

  it("takes only the answer about its own notification", async () => {
    const { shown } = installNotification("granted");
    const handlers: Array<(e: { event: string; payload: unknown }) => void> = [];
    setBridgeForTests({ invoke: async () => true, listen: async (_event, handler) => (handlers.push(handler), () => {}) });
    const done = notify("a", "b");
    await vi.waitFor(() => expect(shown).toHaveLength(1));
    const { tag } = shown[0].options as { tag: string };
    let settled = false;
    void done.then(() => (settled = true));
    handlers.forEach((h) => h({ event: "notification-result", payload: { tag: "pebblo-other", error: "别的通知失败" } }));
    await Promise.resolve();
    expect(settled).toBe(false);
    handlers.forEach((h) => h({ event: "notification-result", payload: { tag, error: null } }));
    await expect(done).resolves.toBeUndefined();
  });

  it("fails once the desktop has not answered for 10 s, and not before", async () => {
    vi.useFakeTimers();
    try {
      const { shown } = installNotification("granted");
      setBridgeForTests({ invoke: async () => true, listen: async () => () => {} });
      let outcome: unknown = "pending";
      void notify("待办提醒", "喝水").then(
        () => (outcome = "resolved"),
        (e: Error) => (outcome = e.message),
      );
      // Waited for without moving the clock: the permission query and listen come first.
      for (let turn = 0; turn < 100 && shown.length === 0; turn++) await Promise.resolve();
      expect(shown).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(9_999);
      expect(outcome).toBe("pending");
      await vi.advanceTimersByTimeAsync(1);
      expect(outcome).toBe("通知未能显示：桌面 10 秒内没有回应");
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows nothing and reports nothing when refused", async () => {
    const { shown } = installNotification("denied", "denied");
    await expect(notify("番茄钟", "休息一下")).resolves.toBeUndefined();
    expect(shown).toEqual([]);
  });

  it("fails with the error of a failed permission query", async () => {
    const { shown } = installNotification("default");
    installShell(async () => Promise.reject("通知服务不可用"));
    await expect(notify("a", "b")).rejects.toBe("通知服务不可用");
    expect(shown).toEqual([]);
  });

  it("fails when the web view refuses the notification before it reaches the shell", async () => {
    class Refused {
      static permission = "granted";
      static requestPermission = vi.fn();
      onerror: (() => void) | null = null;
      constructor() {
        queueMicrotask(() => this.onerror?.());
      }
    }
    vi.stubGlobal("Notification", Refused);
    setBridgeForTests({ invoke: async () => true, listen: async () => () => {} });
    await expect(notify("a", "b")).rejects.toThrow("通知未能显示");
  });

  it("fails with the error of a failed display", async () => {
    class Broken {
      static permission = "granted";
      static requestPermission = vi.fn();
      constructor() {
        throw new TypeError("Illegal constructor");
      }
    }
    vi.stubGlobal("Notification", Broken);
    await expect(notify("a", "b")).rejects.toThrow("Illegal constructor");
  });
});
