// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, isInApp, listen, setBridgeForTests, type PebbloShell, type ShellEvent } from "./bridge";

function fakeShell() {
  const unlisten = vi.fn();
  const shell = {
    invoke: vi.fn<PebbloShell["invoke"]>(async () => ({ ok: true })),
    listen: vi.fn<PebbloShell["listen"]>(async () => unlisten),
  };
  return { shell, unlisten };
}

afterEach(() => setBridgeForTests(null));

describe("outside the shell", () => {
  it("calls nothing and listens to nothing, also after a fake was removed", async () => {
    const { shell } = fakeShell();
    setBridgeForTests(shell);
    setBridgeForTests(null);

    expect(isInApp()).toBe(false);
    await expect(invoke("finish_onboarding")).rejects.toBe(
      "无法调用 finish_onboarding：当前页面不在 Pebblo 桌面程序中运行",
    );
    const stop = await listen("store-updated", () => {});
    stop();
    expect(shell.invoke).not.toHaveBeenCalled();
    expect(shell.listen).not.toHaveBeenCalled();
  });
});

describe("inside the shell", () => {
  it("is detected by the injected object alone", () => {
    expect(isInApp()).toBe(false);
    window.__PEBBLO_SHELL__ = fakeShell().shell;
    expect(isInApp()).toBe(true);
  });

  it("passes the name and the arguments, an empty object when none are given", async () => {
    const { shell } = fakeShell();
    setBridgeForTests(shell);

    await expect(invoke("resize_pet", { size: 200 })).resolves.toEqual({ ok: true });
    await invoke("window.hide");
    expect(shell.invoke.mock.calls).toEqual([
      ["resize_pet", { size: 200 }],
      ["window.hide", {}],
    ]);
  });

  it.each<[string, (shell: ReturnType<typeof fakeShell>["shell"]) => void]>([
    ["a rejected text", (s) => s.invoke.mockRejectedValue("Command nope not found")],
    ["a rejected Error", (s) => s.invoke.mockRejectedValue(new Error("Command nope not found"))],
    [
      "a synchronous throw",
      (s) =>
        s.invoke.mockImplementation(() => {
          throw new Error("Command nope not found");
        }),
    ],
  ])("turns %s into a rejection with the error text", async (_, fail) => {
    const { shell } = fakeShell();
    fail(shell);
    setBridgeForTests(shell);
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("delivers events to the handler and stops listening once, however often asked", async () => {
    const { shell, unlisten } = fakeShell();
    setBridgeForTests(shell);
    const seen: ShellEvent<string>[] = [];

    const stop = await listen<string>("open-tab", (e) => seen.push(e));
    const [event, handler] = shell.listen.mock.calls[0];
    handler({ event: "open-tab", payload: "todo" });
    stop();
    stop();

    expect(event).toBe("open-tab");
    expect(seen).toEqual([{ event: "open-tab", payload: "todo" }]);
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});
