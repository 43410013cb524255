import { parseChineseNumber } from "./chineseNumber";
import { addDays, applyDayPeriod, cloneDate, nextWeekday, startOfDay } from "./dayTime";
import { cleanReminderText } from "./reminderText";

export { chineseDigitValues, parseChineseNumber } from "./chineseNumber";
export { cleanReminderText } from "./reminderText";
export { isQuestion, todoIntent } from "./todoIntent";
export { formatDue } from "./formatDue";

export interface TimeExpressionResult {
  /** The to-do text without its time fragments; the whole trimmed input when nothing else is left. */
  text: string;
  /** Milliseconds since the epoch; absent when no relative amount and no time of day was read. */
  dueAt?: number;
  /** A time fragment was recognised and taken out of the text. */
  matched: boolean;
}

/** Sunday is 0, as in Date.getDay. */
export const weekdayValues: Readonly<Record<string, number>> = { 日: 0, 天: 0, 一: 1, 二: 2, 三: 3, 四: 4, 五: 5, 六: 6 };
/** Days after today. */
export const dayWords: Readonly<Record<string, number>> = { 今天: 0, 明天: 1, 后天: 2, 大后天: 3 };
export const eveningWords = ["今晚", "今天晚上"] as const;
/** The first three name the next week. */
export const weekdayPrefixes = ["下周", "下星期", "下礼拜", "周", "星期", "礼拜"] as const;
export const periodWords = ["凌晨", "早上", "上午", "中午", "下午", "傍晚", "晚上", "今晚", "今天晚上"] as const;
export const relativeUnits: Readonly<Record<string, "minute" | "hour" | "day">> = {
  分钟: "minute",
  分: "minute",
  小时: "hour",
  个小时: "hour",
  天: "day",
};

const relativePattern = /((半|\d+|[一二两三四五六七八九十]+)\s*(分钟|分|小时|个小时|天)后)/u;
const dayWordPattern = /(今天|明天|后天|大后天)/u;
const eveningPattern = /(今晚|今天晚上)/u;
const weekdayPattern = /((下周|下星期|下礼拜|周|星期|礼拜)([日天一二三四五六]))/u;
const colonTimePattern = /((凌晨|早上|上午|中午|下午|傍晚|晚上|今晚|今天晚上)?\s*(\d{1,2})[:：](\d{1,2}))/u;
const dotTimePattern =
  /((凌晨|早上|上午|中午|下午|傍晚|晚上|今晚|今天晚上)?\s*(\d{1,2}|[一二两三四五六七八九十]+)点(半|[一二两三四五六七八九十\d]+分?)?)/gu;
// "一点" after a word of degree, or as "一点儿" / "一点点", is "a little" (慢一点, 早一点提醒我,
// 有一点累), not one o'clock; with a period word or a minute it is still an hour (下午一点, 一点半).
const degreeBefore = /[慢快早晚迟多少大小好高低轻重长短近远有差强弱松紧亮暗冷热稍再更]$/u;
const littleAfter = /^[点儿]/u;

function isLittle(w: string, time: RegExpExecArray): boolean {
  if (time[2] !== undefined || time[3] !== "一" || time[4] !== undefined) return false;
  const after = w.slice(time.index + time[0].length);
  return degreeBefore.test(w.slice(0, time.index)) || littleAfter.test(after);
}

/** The leftmost 点 form that reads as a time of day. */
function dotTime(w: string): RegExpExecArray | null {
  for (const time of w.matchAll(dotTimePattern)) if (!isLittle(w, time)) return time;
  return null;
}

const minuteMs = 60_000;
const hourMs = 60 * minuteMs;

/** A fragment leaves one blank behind, so the words on either side stay apart. */
function takeOut(w: string, index: number, length: number): string {
  return w.slice(0, index) + " " + w.slice(index + length);
}

function isValid(d: Date): boolean {
  return !Number.isNaN(d.getTime());
}

/** now plus the amount; whole days keep the clock time, everything else is exact. */
function relativeDue(now: Date, amount: number, unit: string): Date {
  const kind = relativeUnits[unit];
  if (kind === "day" && Number.isInteger(amount)) return addDays(now, amount);
  const unitMs = kind === "minute" ? minuteMs : kind === "hour" ? hourMs : 24 * hourMs;
  return new Date(now.getTime() + amount * unitMs);
}

/**
 * Reads a to-do line such as "明天下午三点提醒我交报告" into its text ("交报告")
 * and due time (tomorrow 15:00), all in local time relative to now.
 */
export function parseTimeExpression(input: string, now: Date | number = Date.now()): TimeExpressionResult {
  const nowDate = new Date(typeof now === "number" ? now : now.getTime());
  let w = input.trim().replaceAll("：", ":");
  let base = cloneDate(nowDate);
  let dueAt: number | undefined;
  let matched = false;

  const relative = relativePattern.exec(w);
  const amount = relative ? (relative[2] === "半" ? 0.5 : parseChineseNumber(relative[2])) : undefined;
  const relativeAt = relative && amount !== undefined ? relativeDue(nowDate, amount, relative[3]) : undefined;
  // An amount too large for a date is ignored like one that does not parse.
  if (relative && relativeAt && isValid(relativeAt)) {
    dueAt = relativeAt.getTime();
    w = takeOut(w, relative.index, relative[0].length);
    matched = true;
  } else {
    const day = dayWordPattern.exec(w);
    if (day) {
      base = addDays(startOfDay(nowDate), dayWords[day[1]]);
      w = takeOut(w, day.index, day[0].length);
      matched = true;
    }

    // The evening word stays in the text so it can be the period of an hour right after it.
    const evening = eveningPattern.exec(w);
    if (evening) {
      base = startOfDay(nowDate);
      matched = true;
    }

    const weekday = weekdayPattern.exec(w);
    if (weekday) {
      base = nextWeekday(nowDate, weekdayValues[weekday[3]], weekday[2].startsWith("下"));
      w = takeOut(w, weekday.index, weekday[0].length);
      matched = true;
    }

    // Only the weekday fragment can have moved the evening word, so it is found again here.
    const eveningAt = evening ? w.indexOf(evening[1]) : -1;
    let eveningTaken = false;
    const time = colonTimePattern.exec(w) ?? dotTime(w);
    const hour = time ? parseChineseNumber(time[3]) : undefined;
    if (time && hour !== undefined) {
      const minuteText = time[4];
      const minute =
        minuteText === undefined ? 0 : minuteText === "半" ? 30 : (parseChineseNumber(minuteText.replace(/分$/u, "")) ?? 0);
      let at = applyDayPeriod(base, hour, minute, time[2]);
      if (at.getTime() <= nowDate.getTime()) at = addDays(at, 1);
      if (isValid(at)) {
        dueAt = at.getTime();
        eveningTaken = evening !== null && time.index === eveningAt && time[2] === evening[1];
        w = takeOut(w, time.index, time[0].length);
        matched = true;
      }
    }
    if (evening && !eveningTaken) {
      const at = w.indexOf(evening[1]);
      if (at >= 0) w = takeOut(w, at, evening[1].length);
    }
  }

  const text = cleanReminderText(w) || input.trim();
  return dueAt === undefined ? { text, matched } : { text, dueAt, matched };
}
