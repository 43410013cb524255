// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState } from "../state/createStore";
import { useAppStore } from "../state/store";
import type { PomodoroState } from "../state/types";
import { notify } from "../todos/notify";
import { filledDots, groupNumber, progressPercent } from "./pomodoro";
import { PomodoroPanel } from "./PomodoroPanel";

vi.mock("../todos/notify", () => ({ notify: vi.fn() }));
const notified = vi.mocked(notify);

const state = () => useAppStore.getState();
const clock = () => screen.getByTestId("pomodoro-clock").textContent;
const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const setTimer = (pomodoro: Partial<PomodoroState>) => useAppStore.setState({ pomodoro: { ...state().pomodoro, ...pomodoro } });

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useAppStore.setState({ ...initialState() });
  notified.mockReset().mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the panel's numbers", () => {
  it.each<[Partial<PomodoroState>, number, number, number]>([
    [{ phase: "idle", round: 0 }, 0, 0, 1],
    [{ phase: "focus", seconds: 750, round: 0 }, 50, 0, 1],
    [{ phase: "break", seconds: 150, round: 3 }, 50, 3, 1],
    [{ phase: "break", seconds: 450, round: 4 }, 50, 0, 2],
    [{ phase: "idle", seconds: 1500, round: 4 }, 0, 4, 2],
    [{ phase: "focus", seconds: 1500, round: 5 }, 0, 1, 2],
  ])("%o: progress %i, %i dots, group %i", (p, progress, dots, group) => {
    const pomodoro = { phase: "idle", seconds: 1500, round: 0, running: false, ...p } as PomodoroState;
    expect([progressPercent(pomodoro), filledDots(pomodoro), groupNumber(pomodoro.round)]).toEqual([progress, dots, group]);
  });
});

describe("the countdown", () => {
  it("finishes a focus period on its last tick, never showing 00:00", async () => {
    setTimer({ phase: "focus", seconds: 3, running: true, round: 2 });
    useAppStore.setState({ petStats: { ...state().petStats, mood: 40 } });
    render(<PomodoroPanel />);
    await advance(2000);
    expect(clock()).toBe("00:01");
    await advance(1000);
    expect(state().pomodoro).toEqual({ phase: "break", seconds: 300, round: 3, running: true });
    expect([state().petStats.mood, state().petStats.exp]).toEqual([80, 30]);
    expect(state().petEvent?.message).toBe("完成第 3 个番茄钟，专注力 +1！");
    expect(notified.mock.calls).toEqual([["🍅 专注结束！", "休息 5 分钟，继续加油～"]]);
    expect(clock()).toBe("05:00");
  });

  it("gives the long break after the fourth focus period", async () => {
    setTimer({ phase: "focus", seconds: 1, running: true, round: 3 });
    render(<PomodoroPanel />);
    await advance(1000);
    expect(state().pomodoro).toEqual({ phase: "break", seconds: 900, round: 4, running: true });
    expect(notified).toHaveBeenCalledWith("🍅 专注结束！", "休息 15 分钟，你做到了！");
    expect(screen.getAllByTestId("pomodoro-dot").filter((d) => d.dataset.filled === "true")).toHaveLength(0);
  });

  it("ends a break idle, all four dots filled after a set, until started again", async () => {
    setTimer({ phase: "break", seconds: 2, running: true, round: 4 });
    render(<PomodoroPanel />);
    await advance(2000);
    expect(state().pomodoro).toEqual({ phase: "idle", seconds: 1500, round: 4, running: false });
    expect(state().petEvent?.message).toBe("休息结束啦，准备回到节奏里吧");
    expect(notified.mock.calls).toEqual([["⏰ 休息结束", "新的番茄钟开始！"]]);
    expect(screen.getAllByTestId("pomodoro-dot").filter((d) => d.dataset.filled === "true")).toHaveLength(4);
    expect(screen.getByText("第 2 组")).toBeTruthy();
    await advance(5000);
    expect(clock()).toBe("25:00");
    expect(screen.getByText("今日完成 4 个番茄 🍅 · +120 EXP")).toBeTruthy();
  });

  it("goes on from where it was paused, its first tick a second after the resume", async () => {
    setTimer({ phase: "focus", seconds: 755, running: true });
    render(<PomodoroPanel />);
    await advance(1500);
    fireEvent.click(screen.getByText("⏸ 暂停"));
    expect(clock()).toBe("12:34");
    await advance(10_000);
    expect(clock()).toBe("12:34");
    await advance(300);
    fireEvent.click(screen.getByText("▶ 继续"));
    await advance(999);
    expect(clock()).toBe("12:34");
    await advance(1);
    expect(clock()).toBe("12:33");
  });

  it("resets a break to idle at 25:00, keeping the round", async () => {
    setTimer({ phase: "break", seconds: 200, running: true, round: 2 });
    render(<PomodoroPanel />);
    fireEvent.click(screen.getByText("重置"));
    expect(state().pomodoro).toEqual({ phase: "idle", seconds: 1500, round: 2, running: false });
    await advance(3000);
    expect(clock()).toBe("25:00");
    fireEvent.click(screen.getByText("开始专注"));
    expect(state().pomodoro).toEqual({ phase: "focus", seconds: 1500, round: 2, running: true });
  });

  it("keeps the break running when the notification fails", async () => {
    notified.mockRejectedValue(new Error("no bus"));
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    setTimer({ phase: "focus", seconds: 1, running: true });
    render(<PomodoroPanel />);
    await advance(1000);
    expect(state().pomodoro).toMatchObject({ phase: "break", running: true });
    await advance(1000);
    expect(state().pomodoro.seconds).toBe(299);
    warned.mockRestore();
  });

  it("follows a change of running made by another window", async () => {
    setTimer({ phase: "focus", seconds: 100, running: false });
    render(<PomodoroPanel />);
    await advance(2000);
    await act(async () => setTimer({ running: true }));
    await advance(2000);
    expect(state().pomodoro.seconds).toBe(98);
  });
});
