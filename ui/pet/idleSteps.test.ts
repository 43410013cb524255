import { describe, expect, it } from "vitest";
import { idleSteps, stepAt } from "./idleSteps";

const spriteEdge = 52; // half of the largest sprite, 104 px

/** How far the farthest point of the sprite moves between two transforms, in pixels. */
function moved(from: string, to: string): number {
  const value = (t: string) => Number(/\((-?[\d.]+)/.exec(t)![1]);
  if (from.startsWith("translateY")) return Math.abs(value(to) - value(from));
  if (from.startsWith("rotate")) return Math.hypot(spriteEdge, spriteEdge) * Math.abs(Math.sin(((value(to) - value(from)) * Math.PI) / 180));
  return spriteEdge * Math.abs(value(to) - value(from));
}

describe("the idle animations", () => {
  it.each([
    ["bob", 3200, [[1600, "translateY(-5px)"]]],
    ["tilt", 4000, [[1200, "rotate(-4deg)"], [2800, "rotate(4deg)"]]],
    ["breathe", 3500, [[1750, "scale(1.05)"]]],
  ] as const)("%s reaches its extremes, comes back to rest, and paints at most 1.25 steps a second, each a pixel or more", (name, cycleMs, extremes) => {
    const table = idleSteps[name];
    expect(table.cycleMs).toBe(cycleMs);
    for (const [at, transform] of extremes) expect(stepAt(table, at).transform).toBe(transform);
    const rest = table.steps[0][1];
    expect(stepAt(table, cycleMs - 1).transform).toBe(rest);
    // The cycle's last step is the rest it starts from, so the turn of the cycle paints nothing.
    const shown = [...table.steps.map(([, t]) => t), rest];
    const moves = shown.slice(1).map((t, i) => moved(shown[i], t)).filter((px) => px > 0);
    // Each step is a whole frame of the see-through window, about 1 % of a core for each step a
    // second where the desktop has no GPU.
    expect(moves.length / (cycleMs / 1000)).toBeLessThanOrEqual(1.25);
    for (const px of moves) expect(px).toBeGreaterThanOrEqual(1);
  });

  it("holds each step until the next, across cycles", () => {
    const bob = idleSteps.bob;
    const [, second] = bob.steps;
    expect(stepAt(bob, 0)).toEqual({ transform: "translateY(0px)", heldMs: second[0] });
    expect(stepAt(bob, second[0])).toEqual({ transform: second[1], heldMs: bob.steps[2][0] - second[0] });
    expect(stepAt(bob, bob.cycleMs + second[0] - 10)).toEqual({ transform: "translateY(0px)", heldMs: 10 });
  });
});
