// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useAppStore } from "../state/store";
import type { PetStats } from "../state/types";
import { GrowthPanel } from "./GrowthPanel";

function showWith(stats: Partial<PetStats>) {
  act(() => useAppStore.setState((s) => ({ petStats: { ...s.petStats, lastInteract: Date.now(), ...stats } })));
  return render(<GrowthPanel />);
}

const fillOf = (label: string) =>
  (screen.getByRole("progressbar", { name: label }).firstElementChild as HTMLElement).style.width;

afterEach(cleanup);

describe("GrowthPanel", () => {
  it("shows level, experience, mood and affection with their descriptions", () => {
    showWith({ level: 3, exp: 250, mood: 86, affection: 80.4 });
    expect(screen.getByText("Lv.3")).toBeTruthy();
    expect(screen.getByText("250/300 EXP")).toBeTruthy();
    expect(parseFloat(fillOf("经验"))).toBeCloseTo(83.33, 1);
    expect(screen.getByText("超开心 🥰")).toBeTruthy();
    // The description reads the value itself, the number shows it rounded.
    expect(screen.getByText("如胶似漆 💕")).toBeTruthy();
    expect(screen.getByText("80")).toBeTruthy();
    expect(screen.getByText("✨ 再聊 50 EXP 就升级啦！")).toBeTruthy();
    expect(screen.getByText("刚刚")).toBeTruthy();
  });

  it.each([
    [{ level: 1, exp: 100 }, "100%"],
    [{ level: 2, exp: 500 }, "100%"],
  ])("hides the nudge once %j has reached the need", (stats, fill) => {
    showWith(stats);
    expect(fillOf("经验")).toBe(fill);
    expect(screen.queryByText(/再聊/)).toBeNull();
  });

  it("follows the store", () => {
    showWith({ level: 1, exp: 10, mood: 50 });
    expect(screen.getByText("10/100 EXP")).toBeTruthy();
    act(() => useAppStore.getState().gainExp(95));
    expect(screen.getByText("5/200 EXP")).toBeTruthy();
    expect(screen.getByText("Lv.2")).toBeTruthy();
    expect(screen.getByText("还好 😊")).toBeTruthy();
  });
});
