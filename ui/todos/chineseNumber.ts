/** The values of single numeral characters. */
export const chineseDigitValues: Readonly<Record<string, number>> = {
  零: 0,
  一: 1,
  二: 2,
  两: 2,
  三: 3,
  四: 4,
  五: 5,
  六: 6,
  七: 7,
  八: 8,
  九: 9,
};

function digitValue(s: string): number | undefined {
  return Object.hasOwn(chineseDigitValues, s) ? chineseDigitValues[s] : undefined;
}

/**
 * Reads an amount as users type it in a reminder: a run of ASCII digits, or a
 * numeral of 0 to 99 written with 十 (十五, 二十, 二十三). Anything else, 百 and
 * runs like 一二 included, gives undefined.
 */
export function parseChineseNumber(s: string): number | undefined {
  const t = s.trim();
  if (/^\d+$/u.test(t)) {
    // A digit run long enough to overflow is no amount anyone meant.
    const value = Number.parseInt(t, 10);
    return Number.isFinite(value) ? value : undefined;
  }
  if (t === "十") return 10;
  if (t.startsWith("十")) {
    const ones = digitValue(t.slice(1));
    return ones === undefined ? undefined : 10 + ones;
  }
  if (t.endsWith("十")) {
    const tens = digitValue(t.slice(0, -1));
    return tens === undefined ? undefined : 10 * tens;
  }
  const ten = t.indexOf("十");
  if (ten >= 0) {
    const tens = digitValue(t.slice(0, ten));
    const rest = t.slice(ten + 1);
    const next = rest.indexOf("十");
    const ones = digitValue(next >= 0 ? rest.slice(0, next) : rest);
    return tens === undefined || ones === undefined ? undefined : 10 * tens + ones;
  }
  return digitValue(t);
}
