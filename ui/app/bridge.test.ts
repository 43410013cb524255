// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  askToConfirm,
  holdEarlyEvents,
  invoke,
  isInApp,
  listen,
  releaseEarlyEvents,
  setBridgeForTests,
  showNotice,
  type PebbloShell,
  type ShellEvent,
} from "./bridge";

function fakeShell() {
  const unlisten = vi.fn();
  const shell = {
    invoke: vi.fn<PebbloShell["invoke"]>(async () => ({ ok: true })),
    listen: vi.fn<PebbloShell["listen"]>(async () => unlisten),
  };
  return { shell, unlisten };
}

afterEach(() => {
  releaseEarlyEvents();
  setBridgeForTests(null);
});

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

// A stand-in that delivers like the shell: to the listeners there are when the event comes.
function broadcastingShell() {
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();
  const shell: PebbloShell = {
    invoke: async () => null,
    listen: async (event, handler) => {
      const entry = (e: ShellEvent) => handler(e);
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(entry);
      return () => listeners.get(event)!.delete(entry);
    },
  };
  const emit = (event: string, payload: unknown) => {
    for (const entry of [...(listeners.get(event) ?? [])]) entry({ event, payload });
  };
  const count = (event: string) => listeners.get(event)?.size ?? 0;
  return { shell, emit, count };
}

describe("questions", () => {
  afterEach(() => vi.restoreAllMocks());

  it("go to the shell's boxes in the program, and a refused or odd answer is a no", async () => {
    const pageConfirm = vi.spyOn(window, "confirm");
    const pageAlert = vi.spyOn(window, "alert");
    const answers: Array<() => Promise<boolean>> = [
      async () => true,
      async () => false,
      () => Promise.reject("提问被拒绝"),
      async () => "true" as unknown as boolean,
      () => Promise.reject("提问被拒绝"),
    ];
    const ask = vi.fn<NonNullable<PebbloShell["ask"]>>(() => answers.shift()!());
    setBridgeForTests({ ...fakeShell().shell, ask });

    const got = [];
    for (let i = 0; i < 4; i++) got.push(await askToConfirm("删除当前会话？"));
    expect(got).toEqual([true, false, false, false]);
    await expect(showNotice("导入失败：文件无法读取")).resolves.toBeUndefined();
    expect(ask.mock.calls.at(-1)).toEqual(["alert", "导入失败：文件无法读取"]);
    expect(ask.mock.calls[0]).toEqual(["confirm", "删除当前会话？"]);
    expect(pageConfirm).not.toHaveBeenCalled();
    expect(pageAlert).not.toHaveBeenCalled();
  });

  it("use the page's own boxes in a plain browser or beside a shell that cannot ask", async () => {
    for (const shell of [null, fakeShell().shell]) {
      setBridgeForTests(shell);
      const pageConfirm = vi.spyOn(window, "confirm").mockReturnValueOnce(true).mockReturnValueOnce(false);
      const pageAlert = vi.spyOn(window, "alert").mockImplementation(() => {});
      expect([await askToConfirm("确认清空所有长期记忆？"), await askToConfirm("删除当前会话？")]).toEqual([true, false]);
      await showNotice("导出失败：无法读取");
      expect(pageConfirm.mock.calls).toEqual([["确认清空所有长期记忆？"], ["删除当前会话？"]]);
      expect(pageAlert.mock.calls).toEqual([["导出失败：无法读取"]]);
      vi.restoreAllMocks();
    }
  });
});

describe("events sent before the view listens", () => {
  function started() {
    const fake = broadcastingShell();
    setBridgeForTests(fake.shell);
    holdEarlyEvents();
    return fake;
  }
  const payloads = (seen: ShellEvent[]) => seen.map((e) => e.payload);

  it("reach the first listener of their name once, in order, before newer ones", async () => {
    const { emit } = started();
    emit("open-tab", "todo");
    emit("open-tab", "chat");
    emit("speech-message", { text: "早" });

    const first: ShellEvent[] = [];
    const second: ShellEvent[] = [];
    await listen("open-tab", (e) => first.push(e));
    emit("open-tab", "todo-add");
    await listen("open-tab", (e) => second.push(e));

    expect(payloads(first)).toEqual(["todo", "chat", "todo-add"]);
    expect(second).toEqual([]);
  });

  it("are not held while a listener of their name is there, nor once the view has drawn", async () => {
    const { emit, count } = started();
    const stop = await listen("open-tab", () => {});
    emit("open-tab", "heard");
    stop();
    const next: ShellEvent[] = [];
    await listen("open-tab", (e) => next.push(e));
    releaseEarlyEvents();
    await Promise.resolve();
    emit("speech-message", { text: "after the view" });
    const late: ShellEvent[] = [];
    await listen("speech-message", (e) => late.push(e));

    expect(next).toEqual([]);
    expect(late).toEqual([]);
    expect(count("speech-message")).toBe(1);
  });

  it("are kept only the newest sixteen of a name, for a view that never arrives", async () => {
    const { emit } = started();
    for (let i = 1; i <= 20; i++) emit("speech-message", i);
    const seen: ShellEvent[] = [];
    await listen("speech-message", (e) => seen.push(e));
    expect(payloads(seen)).toEqual(Array.from({ length: 16 }, (_, i) => i + 5));
  });

  it("all arrive when the listener throws on one, and other names are never held", async () => {
    vi.useFakeTimers();
    try {
      const { emit } = started();
      emit("screenshot-trigger", 1);
      emit("screenshot-trigger", 2);
      emit("store-updated", null);

      const seen: unknown[] = [];
      await listen("screenshot-trigger", ({ payload }) => {
        seen.push(payload);
        if (payload === 1) throw new Error("listener failed");
      });
      const others: ShellEvent[] = [];
      await listen("store-updated", (e) => others.push(e));

      expect(seen).toEqual([1, 2]);
      expect(others).toEqual([]);
      expect(() => vi.runAllTimers()).toThrow("listener failed");
    } finally {
      vi.useRealTimers();
    }
  });
});
