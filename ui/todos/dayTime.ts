export function cloneDate(d: Date): Date {
  return new Date(d.getTime());
}

/** A copy at 00:00:00.000 local time of the same day. */
export function startOfDay(d: Date): Date {
  const copy = cloneDate(d);
  copy.setHours(0, 0, 0, 0);
  return copy;
}

/** A copy moved by whole calendar days, keeping the local clock time across DST changes. */
export function addDays(d: Date, days: number): Date {
  const copy = cloneDate(d);
  copy.setDate(copy.getDate() + days);
  return copy;
}

// Monday is the first day of the week, as calendars in mainland China print it.
function isoWeekday(weekday: number): number {
  return weekday === 0 ? 7 : weekday;
}

/**
 * 00:00 of the day that "周X" (or with nextWeek "下周X") names, counted from
 * today's weekday: 周X is 1 to 7 days ahead, so 周三 said on a Wednesday is a week
 * away; 下周X is day X of the week after this one, 1 to 13 days ahead.
 */
export function nextWeekday(now: Date, weekday: number, nextWeek: boolean): Date {
  const today = now.getDay();
  let days: number;
  if (nextWeek) {
    days = 7 - isoWeekday(today) + isoWeekday(weekday);
  } else {
    days = weekday - today;
    if (days <= 0) days += 7;
  }
  return addDays(startOfDay(now), days);
}

/**
 * A copy of the date-time with its clock set to the hour and minute as read
 * with the period word: "下午3点" is 15:00, a bare "3点" stays 03:00. There is no
 * range check on purpose: "25点" runs into 01:00 of the next day, "3点70分" is 04:10.
 */
export function applyDayPeriod(date: Date, hour: number, minute: number, period?: string): Date {
  let h = hour;
  if (period) {
    if (period.includes("凌晨")) {
      if (h === 12) h = 0;
    } else if (period.includes("下午") || period.includes("晚上") || period.includes("傍晚") || period === "今晚") {
      // 12 stays 12, so "晚上十二点" is noon.
      if (h < 12) h += 12;
    } else if (period.includes("中午")) {
      // "中午11点" and "中午12点" are before and at noon; "中午1点" is 13:00.
      if (h < 11) h += 12;
    } else if (period.includes("上午") || period.includes("早上")) {
      if (h === 12) h = 0;
    }
  }
  const result = cloneDate(date);
  result.setHours(h, minute, 0, 0);
  return result;
}
