// Picture-pixel geometry of the crop editor. The canvas holds the picture at its natural size
// and is shown scaled down, so every pointer position and every on-screen thickness goes
// through the display ratio.

/** A rectangle in picture pixels; fractional values are kept until the result is cut. */
export interface CropRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface PicturePoint {
  x: number;
  y: number;
}

/** Where and how large the canvas is on screen (a DOMRect will do). */
export interface DisplayedBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A red stroke from one pointer position to the next, in picture pixels. */
export interface MarkSegment {
  from: PicturePoint;
  to: PicturePoint;
  width: number;
}

export const markColor = "#ef4444";
/** Smaller selections are taken for a slip of the mouse, and the whole picture is used. */
export const minCropSize = 8;

/** Picture pixels per displayed pixel; 1 while the canvas is not laid out. */
export function displayRatio(pixelSize: number, displayedSize: number): number {
  return displayedSize > 0 ? pixelSize / displayedSize : 1;
}

function clamp(value: number, max: number): number {
  return Math.min(Math.max(value, 0), max);
}

/** A pointer position in client coordinates, as a point of the picture, clamped to it. */
export function toPicturePoint(
  clientX: number,
  clientY: number,
  box: DisplayedBox,
  canvas: { width: number; height: number },
): PicturePoint {
  return {
    x: clamp((clientX - box.left) * displayRatio(canvas.width, box.width), canvas.width),
    y: clamp((clientY - box.top) * displayRatio(canvas.height, box.height), canvas.height),
  };
}

/** The rectangle between two corners, whichever way the drag went. */
export function rectBetween(a: PicturePoint, b: PicturePoint): CropRect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

/** A mark is 4 px wide on screen, and never thinner than 4 picture pixels. */
export function markWidth(ratio: number): number {
  return Math.max(4, 4 * ratio);
}

/** The selection border: 2 px wide on screen, dashed 6 on and 4 off. */
export function selectionBorder(ratio: number): { width: number; dash: [number, number] } {
  return { width: Math.max(2, 2 * ratio), dash: [6 * ratio, 4 * ratio] };
}

/** The area "使用选区" cuts out and its output size, or null when the whole picture is used. */
export function cropArea(selection: CropRect | null): (CropRect & { outWidth: number; outHeight: number }) | null {
  if (!selection || selection.w < minCropSize || selection.h < minCropSize) return null;
  return { ...selection, outWidth: Math.round(selection.w), outHeight: Math.round(selection.h) };
}
