import { describe, expect, test } from "vitest";
import { cropArea, displayRatio, rectBetween, toPicturePoint } from "./cropGeometry";

describe("toPicturePoint", () => {
  // A 400 × 200 picture shown at half size, 10 px from the left and 20 px from the top.
  const box = { left: 10, top: 20, width: 200, height: 100 };
  const canvas = { width: 400, height: 200 };
  test.each([
    ["top-left corner", 10, 20, { x: 0, y: 0 }],
    ["inside", 60, 45, { x: 100, y: 50 }],
    ["fraction of a screen pixel", 10.5, 20.25, { x: 1, y: 0.5 }],
    ["bottom-right corner", 210, 120, { x: 400, y: 200 }],
    ["beyond the right and bottom edges", 500, 900, { x: 400, y: 200 }],
    ["beyond the left and top edges", -30, 0, { x: 0, y: 0 }],
  ])("%s", (_, clientX, clientY, point) => {
    expect(toPicturePoint(clientX, clientY, box, canvas)).toEqual(point);
  });

  test("a canvas not laid out yet counts one picture pixel per screen pixel", () => {
    expect(toPicturePoint(15, 27, { left: 10, top: 20, width: 0, height: 0 }, canvas)).toEqual({ x: 5, y: 7 });
    expect(displayRatio(400, 0)).toBe(1);
  });
});

describe("rectBetween", () => {
  test("a drag from bottom-right to top-left gives the same rectangle as the other way", () => {
    const a = { x: 12.5, y: 40 };
    const b = { x: 3, y: 8 };
    expect(rectBetween(a, b)).toEqual({ x: 3, y: 8, w: 9.5, h: 32 });
    expect(rectBetween(b, a)).toEqual(rectBetween(a, b));
  });
});

describe("cropArea", () => {
  test.each([
    ["no selection", null, null],
    ["a click", { x: 5, y: 5, w: 1, h: 1 }, null],
    ["7 wide", { x: 0, y: 0, w: 7, h: 50 }, null],
    ["7.9 high", { x: 0, y: 0, w: 50, h: 7.9 }, null],
    ["8 × 8", { x: 2, y: 3, w: 8, h: 8 }, { x: 2, y: 3, w: 8, h: 8, outWidth: 8, outHeight: 8 }],
    ["fractional", { x: 0.5, y: 1, w: 10.5, h: 8.4 }, { x: 0.5, y: 1, w: 10.5, h: 8.4, outWidth: 11, outHeight: 8 }],
  ])("%s", (_, selection, area) => {
    expect(cropArea(selection)).toEqual(area);
  });
});
