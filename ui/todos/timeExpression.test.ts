import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { nextWeekday } from "./dayTime";
import { parseTimeExpression } from "./timeExpression";

/** Local date-time fields, month counted from 1: [year, month, day, hour, minute, second?, ms?]. */
type Fields = [number, number, number, number, number, number?, number?];

function local([y, mo, d, h, mi, s = 0, ms = 0]: Fields): Date {
  return new Date(y, mo - 1, d, h, mi, s, ms);
}

// Wednesday 14 May 2025.
const wednesday: Fields = [2025, 5, 14, 16, 30, 12];
const sunday: Fields = [2025, 5, 18, 16, 30, 12];

interface Case {
  input: string;
  now?: Fields;
  due: Fields | null;
  text: string;
  matched: boolean;
}

const cases: Case[] = [
  // The worked examples.
  { input: "明天下午三点提醒我交报告", due: [2025, 5, 15, 15, 0], text: "交报告", matched: true },
  { input: "今晚8点提醒我看书", due: [2025, 5, 14, 20, 0], text: "看书", matched: true },
  { input: "今天晚上8点看书", due: [2025, 5, 14, 20, 0], text: "看书", matched: true },
  { input: "半小时后喝水", due: [2025, 5, 14, 17, 0, 12], text: "喝水", matched: true },
  { input: "两个小时后", due: [2025, 5, 14, 18, 30, 12], text: "两个小时后", matched: true },
  { input: "半天后", due: [2025, 5, 15, 4, 30, 12], text: "半天后", matched: true },
  { input: "3天后", due: [2025, 5, 17, 16, 30, 12], text: "3天后", matched: true },
  { input: "下周五早上9点开会", due: [2025, 5, 23, 9, 0], text: "开会", matched: true },
  { input: "周三10:30开会", due: [2025, 5, 21, 10, 30], text: "开会", matched: true },
  { input: "星期天下午2点", due: [2025, 5, 18, 14, 0], text: "星期天下午2点", matched: true },
  { input: "3点开会", due: [2025, 5, 15, 3, 0], text: "开会", matched: true },
  { input: "下午3点半", due: [2025, 5, 15, 15, 30], text: "下午3点半", matched: true },
  { input: "凌晨12点", due: [2025, 5, 15, 0, 0], text: "凌晨12点", matched: true },
  { input: "晚上十二点", due: [2025, 5, 15, 12, 0], text: "晚上十二点", matched: true },
  { input: "8：30", due: [2025, 5, 15, 8, 30], text: "8：30", matched: true },
  { input: "3点 或 15:00", due: [2025, 5, 15, 15, 0], text: "3点 或", matched: true },
  { input: "备注：明天9点交报告", due: [2025, 5, 15, 9, 0], text: "备注: 交报告", matched: true },
  { input: "提醒我，明天上午十点，交报告。", due: [2025, 5, 15, 10, 0], text: "交报告", matched: true },
  { input: "明天交报告", due: null, text: "交报告", matched: true },
  { input: "周五交报告", due: null, text: "交报告", matched: true },
  { input: "提醒我喝水", due: null, text: "喝水", matched: false },
  { input: "十十分钟后喝水", due: null, text: "十十分钟后喝水", matched: false },
  { input: "到时候提醒我", due: null, text: "到时候提醒我", matched: false },

  // A relative amount ends the reading but its text is still cleaned.
  { input: "明天10分钟后", due: [2025, 5, 14, 16, 40, 12], text: "明天", matched: true },
  { input: "0分钟后", due: [2025, 5, 14, 16, 30, 12], text: "0分钟后", matched: true },
  { input: "十五分钟后", due: [2025, 5, 14, 16, 45, 12], text: "十五分钟后", matched: true },
  { input: "半分钟后", due: [2025, 5, 14, 16, 30, 42], text: "半分钟后", matched: true },
  { input: "一百分钟后", due: null, text: "一百分钟后", matched: false },
  // Too far ahead for a date: ignored like an amount that does not parse.
  { input: "99999999999天后", due: null, text: "99999999999天后", matched: false },
  // Whole days keep the clock time across the March DST change where there is one.
  { input: "1天后", now: [2025, 3, 8, 12, 0], due: [2025, 3, 9, 12, 0], text: "1天后", matched: true },
  { input: "明天9点", now: [2025, 3, 8, 12, 0], due: [2025, 3, 9, 9, 0], text: "明天9点", matched: true },

  // Day words, evening words and weekdays.
  { input: "大后天9点", due: [2025, 5, 17, 9, 0], text: "大后天9点", matched: true },
  { input: "今天3点", due: [2025, 5, 15, 3, 0], text: "今天3点", matched: true },
  { input: "明天周五3点", due: [2025, 5, 16, 3, 0], text: "明天周五3点", matched: true },
  { input: "明天今晚8点", due: [2025, 5, 14, 20, 0], text: "明天今晚8点", matched: true },
  { input: "今晚看书", due: null, text: "看书", matched: true },
  { input: "今晚十十点看书", due: null, text: "十十点看书", matched: true },
  { input: "周日9点", now: sunday, due: [2025, 5, 25, 9, 0], text: "周日9点", matched: true },
  { input: "下周一9点", due: [2025, 5, 19, 9, 0], text: "下周一9点", matched: true },
  { input: "下星期五9点", due: [2025, 5, 23, 9, 0], text: "下星期五9点", matched: true },
  { input: "下礼拜天9点", due: [2025, 5, 25, 9, 0], text: "下礼拜天9点", matched: true },
  { input: "下周一9点", now: sunday, due: [2025, 5, 19, 9, 0], text: "下周一9点", matched: true },
  { input: "下周日9点", now: sunday, due: [2025, 5, 25, 9, 0], text: "下周日9点", matched: true },
  // Late and early in the day, where the UTC date is another one in at least one of the zones.
  { input: "周四9点", now: [2025, 5, 14, 23, 30], due: [2025, 5, 15, 9, 0], text: "周四9点", matched: true },
  { input: "周三9点", now: [2025, 5, 14, 6, 0], due: [2025, 5, 21, 9, 0], text: "周三9点", matched: true },
  { input: "明天9点", now: [2025, 5, 14, 23, 30], due: [2025, 5, 15, 9, 0], text: "明天9点", matched: true },

  // A period word counts only directly before the hour.
  { input: "下午开会3点", due: [2025, 5, 15, 3, 0], text: "下午开会", matched: true },
  { input: "今晚提醒我8点吃药", due: [2025, 5, 15, 8, 0], text: "吃药", matched: true },
  { input: "今晚 8点", due: [2025, 5, 14, 20, 0], text: "今晚 8点", matched: true },
  { input: "中午1点吃饭", due: [2025, 5, 15, 13, 0], text: "吃饭", matched: true },
  { input: "中午11点吃饭", due: [2025, 5, 15, 11, 0], text: "吃饭", matched: true },

  // Hours and minutes.
  { input: "十十点开会", due: null, text: "十十点开会", matched: false },
  // The hour that does not parse stops the step; the later 3点 is not tried.
  { input: "十十点 3点", due: null, text: "十十点 3点", matched: false },
  { input: "3点一二", due: [2025, 5, 15, 3, 0], text: "3点一二", matched: true },
  { input: "十点十五分开会", due: [2025, 5, 15, 10, 15], text: "开会", matched: true },
  { input: "25点", due: [2025, 5, 15, 1, 0], text: "25点", matched: true },
  { input: "3点70分", due: [2025, 5, 15, 4, 10], text: "3点70分", matched: true },
  { input: "晚上8点 9:15", due: [2025, 5, 15, 9, 15], text: "晚上8点", matched: true },
  // A time equal to now, to the millisecond, is tomorrow's.
  { input: "16:30", now: [2025, 5, 14, 16, 30, 0, 0], due: [2025, 5, 15, 16, 30], text: "16:30", matched: true },
  { input: "16:30", now: [2025, 5, 14, 16, 29, 59, 999], due: [2025, 5, 14, 16, 30], text: "16:30", matched: true },

  { input: "买3.5斤苹果", due: null, text: "买3.5斤苹果", matched: false },

  // "一点" as "a little": after a word of degree, or as 一点儿 and 一点点.
  { input: "慢一点", due: null, text: "慢一点", matched: false },
  { input: "明天早一点提醒我", due: null, text: "早一点", matched: true },
  { input: "今天有一点累", due: null, text: "有一点累", matched: true },
  { input: "给我一点儿时间", due: null, text: "给我一点儿时间", matched: false },
  { input: "一点点进步", due: null, text: "一点点进步", matched: false },
  // An hour still: alone, with a period word, a minute, or a later real time after the little one.
  { input: "一点开会", due: [2025, 5, 15, 1, 0], text: "开会", matched: true },
  { input: "明天下午一点开会", due: [2025, 5, 15, 13, 0], text: "开会", matched: true },
  { input: "晚一点 三点半开会", due: [2025, 5, 15, 3, 30], text: "晚一点 开会", matched: true },
  { input: "十一点开会", due: [2025, 5, 15, 11, 0], text: "开会", matched: true },
];

const zones = [
  { zone: "Asia/Shanghai", offset: -480 },
  { zone: "America/New_York", offset: 240 },
];

describe.each(zones)("in $zone", ({ zone, offset }) => {
  const savedZone = process.env.TZ;
  // Node re-reads the zone when TZ is assigned, so every date below is built in this zone.
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (savedZone === undefined) delete process.env.TZ;
    else process.env.TZ = savedZone;
  });

  test("the zone is in force", () => {
    expect(new Date(2025, 4, 14).getTimezoneOffset()).toBe(offset);
  });

  test.each(cases)("$input", ({ input, now = wednesday, due, text, matched }) => {
    const result = parseTimeExpression(input, local(now));
    expect(result).toEqual({ text, matched, ...(due ? { dueAt: local(due).getTime() } : {}) });
  });

  test("now may be given as a time", () => {
    expect(parseTimeExpression("3点开会", local(wednesday).getTime()).dueAt).toBe(local([2025, 5, 15, 3, 0]).getTime());
  });

  test.each([
    { today: wednesday, weekday: 1, nextWeek: true, day: [2025, 5, 19] },
    { today: wednesday, weekday: 5, nextWeek: true, day: [2025, 5, 23] },
    { today: wednesday, weekday: 0, nextWeek: true, day: [2025, 5, 25] },
    { today: wednesday, weekday: 3, nextWeek: false, day: [2025, 5, 21] },
    { today: wednesday, weekday: 4, nextWeek: false, day: [2025, 5, 15] },
    { today: sunday, weekday: 1, nextWeek: true, day: [2025, 5, 19] },
    { today: sunday, weekday: 0, nextWeek: false, day: [2025, 5, 25] },
    // Monday to the Sunday of next week is the farthest a weekday reaches.
    { today: [2025, 5, 12, 8, 0] as Fields, weekday: 0, nextWeek: true, day: [2025, 5, 25] },
  ])("nextWeekday from $today.2 May, weekday $weekday, next week $nextWeek", ({ today, weekday, nextWeek, day }) => {
    const [y, mo, d] = day;
    expect(nextWeekday(local(today), weekday, nextWeek)).toEqual(local([y, mo, d, 0, 0]));
  });
});
