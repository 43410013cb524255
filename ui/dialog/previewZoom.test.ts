import { describe, expect, it } from "vitest";
import { wheelZoom, zoomIn, zoomLabel, zoomOut } from "./previewZoom";

function steps(start: number, count: number, step: (zoom: number) => number): number[] {
  const seen: number[] = [];
  let zoom = start;
  for (let i = 0; i < count; i++) seen.push((zoom = step(zoom)));
  return seen;
}

describe("preview zoom", () => {
  it.each([
    ["zoom out four times from 1", steps(1, 4, zoomOut), [0.75, 0.5, 0.25, 0.2]],
    ["zoom in from 7.9", steps(7.9, 1, zoomIn), [8]],
    ["zoom in at the top", steps(8, 1, zoomIn), [8]],
    ["ten wheel steps down from 1", steps(1, 10, (z) => wheelZoom(z, 100)).slice(-1), [0.2]],
    ["wheel down from 1 twice", steps(1, 2, (z) => wheelZoom(z, 3)), [0.85, 0.7]],
    ["wheel up from 7.95", steps(7.95, 1, (z) => wheelZoom(z, -100)), [8]],
    ["a sideways wheel", steps(1.5, 1, (z) => wheelZoom(z, 0)), [1.5]],
  ])("%s", (_, seen, expected) => {
    expect(seen).toEqual(expected);
  });

  it.each([
    [1, "100%"],
    [0.2, "20%"],
    [7.9, "790%"],
    [8, "800%"],
    [0.55, "55%"],
  ])("labels %s as %s", (zoom, label) => {
    expect(zoomLabel(zoom)).toBe(label);
  });

  it("comes back to 100% after wheel steps down and up again", () => {
    let zoom = 1;
    for (let i = 0; i < 3; i++) zoom = wheelZoom(zoom, 1);
    for (let i = 0; i < 3; i++) zoom = wheelZoom(zoom, -1);
    expect(zoom).toBe(1);
  });
});
