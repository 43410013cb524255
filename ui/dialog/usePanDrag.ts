import { type MouseEvent, useCallback, useState } from "react";

export interface Point {
  x: number;
  y: number;
}

const origin: Point = { x: 0, y: 0 };

/**
 * Panning an image by dragging it: a mouse-down on the image starts, moves add the pointer's
 * travel to the offset it had then, and mouse-up or leaving ends. The mouse-down's default is
 * prevented, or the browser's own image drag would take the gesture over.
 */
export function usePanDrag() {
  const [offset, setOffset] = useState<Point>(origin);
  const [drag, setDrag] = useState<{ pointer: Point; offset: Point } | null>(null);

  const start = (event: MouseEvent) => {
    event.preventDefault();
    setDrag({ pointer: { x: event.clientX, y: event.clientY }, offset });
  };
  const move = (event: MouseEvent) => {
    if (!drag) return;
    setOffset({ x: drag.offset.x + event.clientX - drag.pointer.x, y: drag.offset.y + event.clientY - drag.pointer.y });
  };
  const end = useCallback(() => setDrag(null), []);
  const reset = useCallback(() => {
    setOffset(origin);
    setDrag(null);
  }, []);

  return { offset, isDragging: drag !== null, start, move, end, reset };
}
