function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

/**
 * A due time as the to-do list shows it, "5/15 15:00" in local time. Built from the date's
 * fields because the engines' zh-CN short forms do not agree.
 */
export function formatTodoDue(t: number): string {
  const d = new Date(t);
  // A broken stored time shows as no time rather than "NaN/NaN NaN:NaN".
  if (Number.isNaN(d.getTime())) return "";
  return `${d.getMonth() + 1}/${d.getDate()} ${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}

/** The due time for display, or the empty text when there is none. */
export function formatDue(t?: number): string {
  if (t === undefined || t === 0) return "";
  return formatTodoDue(t);
}
