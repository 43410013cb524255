// Zoom steps of the preview window. They are its own: the dialog's in-page viewer zooms less
// far and in other steps.

export const minPreviewZoom = 0.2;
export const maxPreviewZoom = 8;
const buttonStep = 0.25;
const wheelStep = 0.15;

// Steps of 0.15 are not exact in binary; rounding keeps repeated steps from drifting off the
// values a user can reach by hand.
function clampPreviewZoom(zoom: number): number {
  const clamped = Math.min(maxPreviewZoom, Math.max(minPreviewZoom, zoom));
  return Math.round(clamped * 1e6) / 1e6;
}

export function zoomIn(zoom: number): number {
  return clampPreviewZoom(zoom + buttonStep);
}

export function zoomOut(zoom: number): number {
  return clampPreviewZoom(zoom - buttonStep);
}

/** One wheel notch: `deltaY` below zero scrolls up and enlarges, above zero shrinks. */
export function wheelZoom(zoom: number, deltaY: number): number {
  if (deltaY === 0) return zoom;
  return clampPreviewZoom(zoom + (deltaY < 0 ? wheelStep : -wheelStep));
}

export function zoomLabel(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
