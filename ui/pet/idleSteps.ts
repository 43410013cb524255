// The pet's idle animations, bob, tilt and breathe, held in steps.
//
// They run for as long as the pet is on screen, and every step the web view paints is a whole
// frame: the see-through window composited and handed to the shell, on a desktop without a GPU
// all of it on the CPU, however little the pet moves. Painted at the display's frame rate that
// was 14 % of a core, and still 3 % at four eased steps a second, most of which moved the pet by
// less than a pixel. A step costs about 1 % of a core for each step a second, most of it the
// frame's round trip through WebKit rather than its pixels: the program idles at 0.4-0.5 % with
// the pet held still and at about 2 % with two steps a second. So each eased curve is held at
// the fewest levels that still pass between its rest and its extremes, a step of a pixel or more
// at the sprite's edge, about one step a second; a step comes where the curve crosses half-way
// to the next level, so the moves still speed up and slow down. The steps are set from a timer
// rather than by CSS keyframes: a running CSS animation keeps the web view's frame callbacks
// going between its steps, which cost the shell as much again as the steps did.
import { useEffect, type RefObject } from "react";
import type { IdleAnimation } from "./petLines";

type Stop = [percent: number, value: number];

export interface IdleSteps {
  cycleMs: number;
  /** Each level's start within the cycle and its transform, the first at 0. */
  steps: ReadonlyArray<[atMs: number, transform: string]>;
}

function easeInOut(p: number): number {
  return 0.5 - Math.cos(Math.PI * p) / 2;
}

function valueAt(stops: readonly Stop[], percent: number): number {
  for (let i = 1; i < stops.length; i++) {
    const [p0, v0] = stops[i - 1];
    const [p1, v1] = stops[i];
    if (percent <= p1) return v0 + (v1 - v0) * easeInOut((percent - p0) / (p1 - p0));
  }
  return stops[stops.length - 1][1];
}

// Where a level changes is found to a two-thousandth of the cycle: under 2 ms of a 4 s cycle.
const samples = 2000;

/**
 * The eased curve through `stops`, held at the rest value plus whole multiples of `level`. Every
 * animation's rest is "none", so that a change of animation made at rest changes nothing on the
 * page: a style that is rewritten paints a frame even when it moves nothing.
 */
export function heldSteps(cycleMs: number, stops: readonly Stop[], level: number, transform: (v: number) => string): IdleSteps {
  const rest = stops[0][1];
  const levelAt = (percent: number) => {
    const v = rest + Math.round((valueAt(stops, percent) - rest) / level) * level;
    return Math.round(v * 1000) / 1000;
  };
  const css = (v: number) => (v === rest ? "none" : transform(v));
  const steps: Array<[number, string]> = [[0, css(levelAt(0))]];
  for (let i = 1; i < samples; i++) {
    const at = css(levelAt((i / samples) * 100));
    if (at !== steps[steps.length - 1][1]) steps.push([Math.round((i / samples) * cycleMs), at]);
  }
  return { cycleMs, steps };
}

export const idleSteps: Record<IdleAnimation, IdleSteps> = {
  // Up in two moves of 2.5 px and down again.
  bob: heldSteps(3200, [[0, 0], [50, -5], [100, 0]], 2.5, (v) => `translateY(${v}px)`),
  // To one side and back, then to the other: four degrees move the corners of a 104 px sprite
  // by 5 px.
  tilt: heldSteps(4000, [[0, 0], [30, -4], [70, 4], [100, 0]], 4, (v) => `rotate(${v}deg)`),
  // 1.025 widens a 104 px sprite by 1.3 px on each side.
  breathe: heldSteps(3500, [[0, 1], [50, 1.05], [100, 1]], 0.025, (v) => `scale(${v})`),
};

/** The transform held `elapsedMs` after the animation started, and how long it is held from then. */
export function stepAt({ cycleMs, steps }: IdleSteps, elapsedMs: number): { transform: string; heldMs: number } {
  const t = ((elapsedMs % cycleMs) + cycleMs) % cycleMs;
  let i = steps.length - 1;
  while (steps[i][0] > t) i--;
  const next = i + 1 < steps.length ? steps[i + 1][0] : cycleMs;
  return { transform: steps[i][1], heldMs: next - t };
}

/**
 * Holds `ref`'s element at each step of the idle animation in turn, from when the animation
 * was chosen. Nothing steps while the page is hidden (the window hidden, minimised or covered,
 * as the web view tells the page); it goes on at the phase it would have reached. The next
 * animation takes over from the step the element is at, which stays set until then.
 */
export function useIdleSteps(ref: RefObject<HTMLElement | null>, animation: IdleAnimation): void {
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const table = idleSteps[animation];
    const started = performance.now();
    let timer: number | undefined;
    const step = () => {
      window.clearTimeout(timer);
      timer = undefined;
      if (document.visibilityState === "hidden") return;
      const { transform, heldMs } = stepAt(table, performance.now() - started);
      el.style.transform = transform;
      // A timer may fire a little early; the next step is then still ahead and is set next time.
      timer = window.setTimeout(step, Math.max(heldMs, 1));
    };
    step();
    document.addEventListener("visibilitychange", step);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("visibilitychange", step);
    };
  }, [ref, animation]);
}
