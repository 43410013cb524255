import { describe, expect, it } from "vitest";
import { idleSteps, stepAt } from "./idleSteps";

const spriteEdge = 52; // half of the largest sprite, 104 px

/** How far the farthest point of the sprite moves between two transforms of one animation, in pixels. */
function moved(name: string, from: string, to: string): number {
  const rest = name === "breathe" ? 1 : 0;
  const value = (t: string) => (t === "none" ? rest : Number(/\((-?[\d.]+)/.exec(t)![1]));
  if (name === "bob") return Math.abs(value(to) - value(from));
  if (name === "tilt") return Math.hypot(spriteEdge, spriteEdge) * Math.abs(Math.sin(((value(to) - value(from)) * Math.PI) / 180));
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
    // Every animation rests at "none": a change of animation at rest rewrites no style.
    const rest = table.steps[0][1];
    expect(rest).toBe("none");
    expect(stepAt(table, cycleMs - 1).transform).toBe(rest);
    // The cycle's last step is the rest it starts from, so the turn of the cycle paints nothing.
    const shown = [...table.steps.map(([, t]) => t), rest];
    const moves = shown.slice(1).map((t, i) => moved(name, shown[i], t)).filter((px) => px > 0);
    // Each step is a whole frame of the see-through window, about 1 % of a core for each step a
    // second where the desktop has no GPU.
    expect(moves.length / (cycleMs / 1000)).toBeLessThanOrEqual(1.25);
    for (const px of moves) expect(px).toBeGreaterThanOrEqual(1);
  });

  it("holds each step until the next, across cycles", () => {
    const bob = idleSteps.bob;
    const [, second] = bob.steps;
    expect(stepAt(bob, 0)).toEqual({ transform: "none", heldMs: second[0] });
    expect(stepAt(bob, second[0])).toEqual({ transform: second[1], heldMs: bob.steps[2][0] - second[0] });
    expect(stepAt(bob, bob.cycleMs + second[0] - 10)).toEqual({ transform: "none", heldMs: 10 });
  });
});
