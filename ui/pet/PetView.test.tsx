// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { completeOnce } from "../ai/entry";
import { setBridgeForTests } from "../app/bridge";
import { deferred } from "../app/testing/deferred";
import { fakeShell } from "../app/testing/fakeShell";
import { initialState } from "../state/createStore";
import { useAppStore } from "../state/store";
import { idleSteps } from "./idleSteps";
import { PetView } from "./PetView";
import { skinStorageKey } from "./skins";
import { undrawableSkinSets } from "./testing/undrawableSkins";

vi.mock("../ai/entry", () => ({ completeOnce: vi.fn() }));
const complete = vi.mocked(completeOnce);

const state = () => useAppStore.getState();
const pet = () => screen.getByTitle("单击互动");
const petState = () => screen.getByTestId("pet-view").dataset.petState;
const lines = (shell: ReturnType<typeof fakeShell>) =>
  shell.calls().filter(([name]) => name === "show_speech_window").map(([, args]) => args.text);
const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const flush = () => act(async () => {});

async function mount(at = new Date(2025, 0, 5, 20, 0)) {
  vi.useFakeTimers();
  vi.setSystemTime(at);
  const shell = fakeShell();
  render(<PetView />);
  await flush();
  return shell;
}

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ ...initialState() });
  complete.mockReset();
});

afterEach(() => {
  cleanup();
  setBridgeForTests(null);
  vi.useRealTimers();
});

describe("mounting", () => {
  it.each([
    [new Date(2025, 0, 5, 23, 30), 25, 20],
    [new Date(2025, 0, 5, 23, 30), 10, 20],
    [new Date(2025, 0, 5, 10, 0), 98, 100],
    [new Date(2025, 0, 5, 20, 0), 50, 50],
  ])("at %s sets mood %i to %i once", async (at, before, after) => {
    useAppStore.setState({ petStats: { ...state().petStats, mood: before } });
    await mount(at);
    expect(state().petStats.mood).toBe(after);
  });

  it("makes the page transparent and gives the backgrounds back at unmount", async () => {
    document.body.innerHTML = "";
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    vi.useFakeTimers();
    fakeShell();
    const { unmount } = render(<PetView />, { container: root });
    expect([document.documentElement.style.background, document.body.style.background, root.style.background]).toEqual(["transparent", "transparent", "transparent"]);
    unmount();
    expect([document.documentElement.style.background, document.body.style.background, root.style.background]).toEqual(["", "", ""]);
  });

  it("does not announce the event present at mount, and announces the next", async () => {
    state().pushPetEvent("旧事件");
    const shell = await mount();
    expect(lines(shell)).toEqual([]);
    await act(async () => state().pushPetEvent("有待办到时间啦"));
    expect(lines(shell)).toEqual(["有待办到时间啦"]);
    expect(petState()).toBe("alert");
  });

  it("reloads the skin set only when its own key changes or the storage is cleared", async () => {
    await mount();
    expect(screen.getByTestId("pet-sprite").tagName).toBe("DIV");
    const set = { version: 2, states: { default: { type: "static", src: "data:image/png;base64,AA==", frames: [], frameInterval: 100, fileName: "a.png" } } };
    localStorage.setItem(skinStorageKey, JSON.stringify(set));
    await act(async () => void window.dispatchEvent(new StorageEvent("storage", { key: "pebblo-store" })));
    expect(screen.getByTestId("pet-sprite").tagName).toBe("DIV");
    await act(async () => void window.dispatchEvent(new StorageEvent("storage", { key: skinStorageKey })));
    expect(screen.getByTestId("pet-sprite").getAttribute("src")).toBe("data:image/png;base64,AA==");
    localStorage.clear();
    await act(async () => void window.dispatchEvent(new StorageEvent("storage", { key: null })));
    expect(screen.getByTestId("pet-sprite").tagName).toBe("DIV");
  });
});

it.each(undrawableSkinSets)("draws the emoji for a stored set with %s", async (_, stored) => {
  localStorage.setItem(skinStorageKey, stored);
  await mount();
  await advance(3000);
  expect(screen.getByTestId("pet-sprite").textContent).toBe("😄");
});

describe("the idle animation", () => {
  const setVisibility = (state: DocumentVisibilityState) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
    document.dispatchEvent(new Event("visibilitychange"));
  };
  afterEach(() => void Reflect.deleteProperty(document, "visibilityState"));

  it("holds the pet at each step of its curve, and sets nothing while the page is hidden", async () => {
    const [, first] = idleSteps.bob.steps;
    await mount();
    expect(pet().className).toBe("pet bob");
    expect(pet().style.transform).toBe("none");
    await advance(first[0] - 1);
    expect(pet().style.transform).toBe("none");
    await advance(1);
    expect(pet().style.transform).toBe(first[1]);

    await act(async () => setVisibility("hidden"));
    expect(vi.getTimerCount()).toBe(1); // the 3500 ms choice of the next animation, nothing else
    await advance(800);
    expect(pet().style.transform).toBe(first[1]);
    // Shown again, it goes on where the curve has got to meanwhile.
    await act(async () => setVisibility("visible"));
    expect(pet().style.transform).toBe("translateY(-5px)");
  });

  it("starts the next animation from its rest, rewriting no style when the pet is at rest already", async () => {
    // tilt at 3.5 s, tilt again at 7 s (it goes on), then bob at 10.5 s
    vi.spyOn(Math, "random").mockReturnValueOnce(0.5).mockReturnValueOnce(0.5).mockReturnValue(0.1);
    await mount();
    let writes = 0;
    const observer = new MutationObserver((records) => void (writes += records.length));
    observer.observe(pet(), { attributes: true, attributeFilter: ["style"] });
    await advance(1600);
    expect(pet().style.transform).toBe("translateY(-5px)");
    await advance(1899);
    const before = writes;
    await advance(1);
    expect(pet().className).toBe("pet tilt");
    expect(pet().style.transform).toBe("none");
    expect(writes).toBe(before);
    await advance(6999);
    expect(pet().style.transform).toBe("rotate(4deg)");
    await advance(1);
    expect(pet().className).toBe("pet bob");
    expect(pet().style.transform).toBe("none");
    observer.disconnect();
    vi.mocked(Math.random).mockRestore();
  });
});

describe("a click", () => {
  it("grows the pet, shows the quick buttons and speaks the reply", async () => {
    const shell = await mount();
    const reply = deferred<string>();
    complete.mockReturnValueOnce(reply.promise);
    useAppStore.setState({ petStats: { ...state().petStats, mood: 90 } });
    state().updateSettings({ maxTokens: 8192 });

    fireEvent.click(pet());
    expect([state().petStats.affection, state().petStats.exp]).toEqual([51, 5]);
    expect(pet().className).toContain("click");
    expect(lines(shell)).toEqual(["我想一下…"]);
    expect(petState()).toBe("alert");
    const [prompt, settings] = complete.mock.calls[0];
    // The prompt speaks of the pet before this click's gains.
    expect(prompt).toContain("好感度：50/100");
    expect([settings.maxTokens, settings.streamOutput]).toEqual([80, false]);

    await advance(500);
    expect(pet().className).not.toContain("click");
    await act(async () => reply.resolve("  “今天也很棒”  "));
    expect(lines(shell)).toEqual(["我想一下…", "今天也很棒"]);

    // The quick buttons count from the click, the alert from the reply's line at 500 ms.
    await advance(3900);
    expect(screen.getByTitle("打开对话")).toBeTruthy();
    await advance(100);
    expect(screen.queryByTitle("打开对话")).toBeNull();
    await advance(1100);
    expect(petState()).toBe("alert");
    await advance(100);
    expect(petState()).toBe("happy");
  });

  it.each([
    ["successes", (d: ReturnType<typeof deferred<string>>, text: string) => d.resolve(text), "第二次"],
    ["failures", (d: ReturnType<typeof deferred<string>>) => d.reject(new Error("boom")), "我现在连不上 AI：boom"],
  ])("of two shows only the newer click's answer, for %s resolved in reverse", async (_, settle, shown) => {
    const shell = await mount();
    const first = deferred<string>();
    const second = deferred<string>();
    complete.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    fireEvent.click(pet());
    await advance(1000);
    fireEvent.click(pet());
    await act(async () => settle(second, "第二次"));
    await act(async () => settle(first, "第一次"));
    expect(lines(shell)).toEqual(["我想一下…", "我想一下…", shown]);
  });

  it("that completes a double-click opens the chat and asks for no second line", async () => {
    const shell = await mount();
    complete.mockReturnValue(new Promise(() => {}));
    fireEvent.click(pet(), { detail: 1 });
    fireEvent.click(pet(), { detail: 2 });
    fireEvent.doubleClick(pet(), { detail: 2 });
    // A third click in the same run is still the double-click, not a new single one.
    fireEvent.click(pet(), { detail: 3 });
    expect(shell.calls().map(([name]) => name)).toEqual(["show_speech_window", "open_dialog_window", "open_dialog_window"]);
    expect(complete).toHaveBeenCalledTimes(1);
    expect([state().petStats.affection, state().petStats.exp]).toEqual([51, 5]);
    // The next click on its own is a single click again.
    await advance(1000);
    fireEvent.click(pet(), { detail: 1 });
    expect(lines(shell)).toEqual(["我想一下…", "我想一下…"]);
  });

  it("says the fallback line for an empty or quote-only reply", async () => {
    const shell = await mount();
    complete.mockResolvedValueOnce("「」");
    fireEvent.click(pet());
    await flush();
    expect(lines(shell).at(-1)).toBe("我在这里陪着你。");
  });

  it("announces the first level-up after mount", async () => {
    useAppStore.setState({ petStats: { ...state().petStats, exp: 97 } });
    const shell = await mount();
    complete.mockReturnValueOnce(new Promise(() => {}));
    fireEvent.click(pet());
    await flush();
    expect(lines(shell)).toEqual(["我想一下…", "升级啦！现在是 Lv.2"]);
  });

  it.each([
    ["打开对话", "open_dialog_window"],
    ["打开待办", "open_todo_panel"],
    ["打开设置", "open_settings"],
  ])("quick button %s calls %s without a click on the pet", async (title, command) => {
    const shell = await mount();
    complete.mockReturnValue(new Promise(() => {}));
    fireEvent.click(pet());
    fireEvent.click(screen.getByTitle(title));
    expect(shell.calls().map(([name]) => name)).toEqual(["show_speech_window", command]);
    expect(state().petStats.exp).toBe(5);
    expect(screen.queryByTitle(title)).toBeNull();
  });

  it("logs a command that fails and goes on", async () => {
    vi.useFakeTimers();
    const shell = fakeShell();
    shell.invoke.mockRejectedValue("窗口不存在");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<PetView />);
    complete.mockResolvedValueOnce("好");
    fireEvent.click(pet());
    await flush();
    expect(logged).toHaveBeenCalledWith("show_speech_window 失败:", "窗口不存在");
    logged.mockRestore();
  });
});

it.each([
  [200, 5, 104, "12%", "rgb(216, 90, 48)"],
  [60, 71, 60, "71%", "rgb(83, 74, 183)"],
  [100, 50, 100, "50%", "rgb(229, 169, 58)"],
])("petSize %i and mood %i draw a %i px sprite and a %s bar in %s", async (petSize, mood, size, width, colour) => {
  useAppStore.setState({ petStats: { ...state().petStats, mood } });
  state().updateSettings({ petSize, themeColor: "#534AB7" });
  await mount();
  expect(screen.getByTestId("pet-sprite").style.width).toBe(`${size}px`);
  const fill = screen.getByTestId("mood-bar").firstElementChild as HTMLElement;
  expect(fill.style.width).toBe(width);
  expect(fill.style.background).toContain(colour);
});

it("is busy while the pomodoro runs, even right after a click", async () => {
  await mount();
  complete.mockReturnValue(new Promise(() => {}));
  await act(async () => state().startPomodoro());
  fireEvent.click(pet());
  expect(petState()).toBe("busy");
});
