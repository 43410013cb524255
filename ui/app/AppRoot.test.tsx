// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadAllKeys, syncFromStorage } from "../state/keySync";
import { useAppStore } from "../state/store";
import { resetPetWindowSettingsForTests } from "../settings/petWindow";
import { AppRoot, completeOnboarding } from "./AppRoot";
import { setBridgeForTests, type PebbloShell, type ShellEvent } from "./bridge";
import { deferred } from "./testing/deferred";

vi.mock("../state/keySync", () => ({
  syncFromStorage: vi.fn(),
  loadAllKeys: vi.fn(),
  writeAllKeys: vi.fn(),
  keyRestoreFailed: "恢复系统凭据失败:",
}));
// The runner draws nothing; a marker shows where it is mounted.
vi.mock("../todos/ReminderRunner", async () => {
  const { createElement } = await import("react");
  return { ReminderRunner: () => createElement("i", { "data-testid": "reminder-runner" }) };
});

const sync = vi.mocked(syncFromStorage);
const load = vi.mocked(loadAllKeys);

/** A stand-in for the shell object that records calls and can raise native events. */
function fakeShell() {
  const handlers = new Map<string, Set<(e: ShellEvent<any>) => void>>();
  const unlisten = vi.fn();
  const shell = {
    invoke: vi.fn<PebbloShell["invoke"]>(async () => null),
    listen: vi.fn<PebbloShell["listen"]>(async (event, handler) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => {
        unlisten(event);
        handlers.get(event)?.delete(handler);
      };
    }),
  };
  const emit = (event: string, payload: unknown) =>
    handlers.get(event)?.forEach((handler) => handler({ event, payload }));
  return { shell, emit, unlisten };
}

const flush = () => act(async () => {});

function setOnboardingDone(done: boolean) {
  useAppStore.setState((state) => ({ settings: { ...state.settings, onboardingDone: done } }));
}

/** The test ids of the root's top-level elements, in document order. */
function shownViews(container: HTMLElement): (string | undefined)[] {
  return Array.from(container.children, (el) => (el as HTMLElement).dataset.testid);
}

let consoleError: ReturnType<typeof vi.spyOn>;

// Views load on demand; their first import also compiles them, which takes longer than a
// row should wait for its view.
beforeAll(async () => {
  await Promise.all([
    import("../dialog/DialogWindow"),
    import("../dialog/ImagePreviewWindow"),
    import("../onboarding/OnboardingView"),
    import("../pet/SpeechWindow"),
    import("../settings/SettingsWindow"),
    import("./PetWindow"),
  ]);
});

beforeEach(() => {
  sync.mockReset().mockResolvedValue(undefined);
  load.mockReset().mockResolvedValue(undefined);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  setOnboardingDone(false);
  window.location.hash = "";
  resetPetWindowSettingsForTests();
});

afterEach(() => {
  cleanup();
  setBridgeForTests(null);
  vi.restoreAllMocks();
});

describe("the view of each route", () => {
  const otherRoutes: [string, string][] = [
    ["#/onboarding", "onboarding-view"],
    ["#/dialog", "dialog-window"],
    ["#/image-preview", "image-preview-window"],
    ["#/settings", "settings-window"],
    ["#/speech", "speech-window"],
  ];
  const cases: [string, boolean, boolean, string[]][] = [
    ["", true, true, ["reminder-runner", "pet-view"]],
    ["", true, false, ["reminder-runner", "pet-view"]],
    ["", false, true, []],
    ["", false, false, ["onboarding-view"]],
    ...otherRoutes.flatMap(([hash, view]) =>
      [true, false].flatMap((done) =>
        [true, false].map((inApp): [string, boolean, boolean, string[]] => [hash, done, inApp, [view]]),
      ),
    ),
  ];

  it.each(cases)("hash %j, onboarding done %s, in the shell %s", async (hash, done, inApp, views) => {
    window.location.hash = hash;
    setOnboardingDone(done);
    if (inApp) setBridgeForTests(fakeShell().shell);

    const { container } = render(<AppRoot />);

    await waitFor(() => expect(shownViews(container)).toEqual(views));
  });

  it.each([true, false])("switches the pet route when onboardingDone flips (in the shell %s)", async (inApp) => {
    if (inApp) setBridgeForTests(fakeShell().shell);
    const waiting = inApp ? [] : ["onboarding-view"];
    const { container } = render(<AppRoot />);
    await waitFor(() => expect(shownViews(container)).toEqual(waiting));

    act(() => setOnboardingDone(true));
    await waitFor(() => expect(shownViews(container)).toEqual(["reminder-runner", "pet-view"]));

    // A reset made in another window takes the pet away again.
    act(() => setOnboardingDone(false));
    await waitFor(() => expect(shownViews(container)).toEqual(waiting));
  });

  it("follows the hash and sets the title from it", async () => {
    window.location.hash = "#/dialog";
    render(<AppRoot />);
    expect(document.title).toBe("Pebblo");

    await act(async () => {
      window.location.hash = "#/settings/ai";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });

    expect(await screen.findByTestId("settings-window")).toBeTruthy();
    expect(document.title).toBe("Pebblo - 设置");
    // Named only once it is drawn, for the end-to-end suites.
    await waitFor(() => expect(document.documentElement.dataset.view).toBe("settings"));
  });
});

describe("store signals", () => {
  it("outside the shell listens to nothing and loads no keys", async () => {
    const addListener = vi.spyOn(window, "addEventListener");
    render(<AppRoot />);
    await flush();
    window.dispatchEvent(new StorageEvent("storage", { key: "pebblo-store" }));
    await flush();

    expect(addListener.mock.calls.filter(([type]) => type === "storage")).toEqual([]);
    expect(load).not.toHaveBeenCalled();
    expect(sync).not.toHaveBeenCalled();
  });

  // Storage events are followed by the key sync from before the first render, not by the root.
  it("in the shell adds no storage listener, one store-updated listener and loads the keys once", async () => {
    const { shell } = fakeShell();
    setBridgeForTests(shell);
    const addListener = vi.spyOn(window, "addEventListener");

    render(<AppRoot />);
    await flush();

    expect(addListener.mock.calls.filter(([type]) => type === "storage")).toEqual([]);
    expect(shell.listen.mock.calls.map(([event]) => event)).toEqual(["store-updated"]);
    expect(load).toHaveBeenCalledTimes(1);
    expect(sync).not.toHaveBeenCalled();
    // The storage notice's look at the data folder, once at start.
    expect(shell.invoke.mock.calls.map(([name]) => name)).toEqual(["check_data_folder"]);
  });

  it("a store-updated signal re-reads the store and only then reloads the keys", async () => {
    const fake = fakeShell();
    setBridgeForTests(fake.shell);
    render(<AppRoot />);
    await flush();
    const reread = deferred();
    sync.mockReturnValueOnce(reread.promise);

    fake.emit("store-updated", null);
    await flush();
    expect(sync).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledTimes(1); // the load at mount

    await act(async () => reread.resolve());
    expect(load).toHaveBeenCalledTimes(2);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it.each<[string, () => void, boolean, number]>([
    ["the first key load", () => load.mockRejectedValueOnce("读取凭据失败"), false, 1],
    ["the re-read", () => sync.mockRejectedValueOnce("读取凭据失败"), true, 1],
    [
      "the key reload after a re-read",
      () => load.mockResolvedValueOnce(undefined).mockRejectedValueOnce("读取凭据失败"),
      true,
      2,
    ],
  ])("a failure of %s is logged as a key restore failure", async (_, arrange, signal, loads) => {
    arrange();
    const fake = fakeShell();
    setBridgeForTests(fake.shell);
    render(<AppRoot />);
    await flush();
    if (signal) {
      fake.emit("store-updated", null);
      await flush();
    }

    expect(consoleError.mock.calls).toEqual([["恢复系统凭据失败:", "读取凭据失败"]]);
    expect(load).toHaveBeenCalledTimes(loads);
  });

  it.each([
    ["before", true],
    ["after", false],
  ])("unmounting %s the listening is set up stops every signal", async (_, early) => {
    const fake = fakeShell();
    const setup = deferred<() => void>();
    const stop = vi.fn();
    fake.shell.listen.mockReturnValueOnce(setup.promise);
    setBridgeForTests(fake.shell);

    const { unmount } = render(<AppRoot />);
    if (!early) await act(async () => setup.resolve(stop));
    unmount();
    if (early) {
      expect(stop).not.toHaveBeenCalled();
      await act(async () => setup.resolve(stop));
    }
    window.dispatchEvent(new StorageEvent("storage", { key: "pebblo-store" }));
    await flush();

    expect(stop).toHaveBeenCalledTimes(1);
    expect(sync).not.toHaveBeenCalled();
  });
});

describe("completeOnboarding", () => {
  it("stores the setting before it asks the shell to finish", async () => {
    const { shell } = fakeShell();
    let doneAtCall: boolean | undefined;
    shell.invoke.mockImplementation(async () => {
      doneAtCall = useAppStore.getState().settings.onboardingDone;
      return null;
    });
    setBridgeForTests(shell);

    await completeOnboarding();

    expect(shell.invoke.mock.calls).toEqual([["finish_onboarding", {}]]);
    expect(doneAtCall).toBe(true);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("logs a failed finish and keeps the setting", async () => {
    const { shell } = fakeShell();
    shell.invoke.mockRejectedValue("写入引导标记失败");
    setBridgeForTests(shell);

    await expect(completeOnboarding()).resolves.toBeUndefined();

    expect(consoleError.mock.calls).toEqual([["finish_onboarding 失败:", "写入引导标记失败"]]);
    expect(useAppStore.getState().settings.onboardingDone).toBe(true);
  });

  /** Walks the three steps of the onboarding with their defaults. */
  async function finishTheFlow() {
    await screen.findByRole("button", { name: "开始配置" });
    vi.useFakeTimers();
    const press = async (name: string, thenMs: number) => {
      await act(async () => fireEvent.click(screen.getByRole("button", { name })));
      await act(async () => vi.advanceTimersByTime(thenMs));
    };
    await press("开始配置", 180);
    await press("继续", 180);
    await press("进入Pebblo", 260);
    vi.useRealTimers();
  }

  it("is what the onboarding's last button runs, in the onboarding window", async () => {
    const { shell } = fakeShell();
    setBridgeForTests(shell);
    window.location.hash = "#/onboarding";
    render(<AppRoot />);

    await finishTheFlow();

    expect(useAppStore.getState().settings.onboardingDone).toBe(true);
    expect(shell.invoke).toHaveBeenCalledWith("finish_onboarding", {});
  });

  it("in a plain browser only stores the setting, and the pet appears", async () => {
    const { container } = render(<AppRoot />);

    await finishTheFlow();

    await waitFor(() => expect(shownViews(container)).toEqual(["reminder-runner", "pet-view"]));
    expect(consoleError).not.toHaveBeenCalled();
  });
});

describe("the pet window's own settings at start", () => {
  const windowCalls = (shell: ReturnType<typeof fakeShell>["shell"]) =>
    shell.invoke.mock.calls.filter(([name]) => name === "set_always_on_top" || name === "resize_pet");

  function setPetWindowSettings(alwaysOnTop: boolean, petSize: number) {
    useAppStore.setState((state) => ({ settings: { ...state.settings, alwaysOnTop, petSize } }));
  }

  it("are applied once, when the pet is first shown, also after an onboarding in the same run", async () => {
    const { shell } = fakeShell();
    setBridgeForTests(shell);
    setPetWindowSettings(false, 1e12);
    render(<AppRoot />);
    await flush();
    expect(windowCalls(shell)).toEqual([]);

    await act(async () => setOnboardingDone(true));
    await screen.findByTestId("pet-view");
    await act(async () => setOnboardingDone(false));
    setPetWindowSettings(true, 120);
    await act(async () => setOnboardingDone(true));
    await screen.findByTestId("pet-view");

    expect(windowCalls(shell)).toEqual([
      ["set_always_on_top", { onTop: false }],
      ["resize_pet", { size: 1000 }],
    ]);
  });

  it("log a failure and go on to the next", async () => {
    const { shell } = fakeShell();
    shell.invoke.mockImplementation(async (name) => {
      if (name === "set_always_on_top") throw "窗口不存在";
      return null;
    });
    setBridgeForTests(shell);
    setOnboardingDone(true);
    render(<AppRoot />);
    await screen.findByTestId("pet-view");
    await flush();

    expect(windowCalls(shell).map(([name]) => name)).toEqual(["set_always_on_top", "resize_pet"]);
    expect(consoleError.mock.calls).toEqual([["set_always_on_top 失败:", "窗口不存在"]]);
  });
});
