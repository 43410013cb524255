// A list of thousands of to-dos (a backup brings them in a moment) is drawn a page at a time:
// drawing every row took seconds before the tab appeared. More rows are drawn whenever the view
// nears the end of those drawn, by scrolling or by moving the focus down with the keyboard, so
// the list reads and scrolls as one.
import { type UIEvent, useCallback, useState } from "react";

export const rowsPerPage = 100;
// Rows are about 40 px high: a page ahead is drawn well before the user can reach it.
const reachPx = 600;

/** How many rows to draw, and the scroll handler of the list's box that draws more. */
export function useRowsInReach(total: number): { count: number; onScroll(event: UIEvent<HTMLElement>): void } {
  const [pages, setPages] = useState(1);
  const onScroll = useCallback(
    (event: UIEvent<HTMLElement>) => {
      const box = event.currentTarget;
      if (box.scrollHeight - box.scrollTop - box.clientHeight > reachPx) return;
      setPages((p) => (p * rowsPerPage < total ? p + 1 : p));
    },
    [total],
  );
  return { count: Math.min(total, pages * rowsPerPage), onScroll };
}
