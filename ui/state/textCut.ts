// Cuts of a user's or a model's text by length, and text made safe to send. Lengths count UTF-16
// code units, as every limit of the program does; a cut never splits a surrogate pair, because
// half a pair is no text: the native side refuses to serialise it, so one stored memory with a
// broken emoji failed every later request.

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;
// Without the u flag a class matches single code units, pairs included; most texts (and every
// image's Base64) have none, and skip the walk below.
const anySurrogate = /[\uD800-\uDFFF]/;

/**
 * The text's first `maxUnits` code units; when the cut would fall inside a surrogate pair it
 * stops before the pair. A combining mark is a character of its own and may be cut off its base.
 */
export function cutText(text: string, maxUnits: number): string {
  if (text.length <= maxUnits) return text;
  const end = Math.max(0, maxUnits);
  return end > 0 && isHigh(text.charCodeAt(end - 1)) && isLow(text.charCodeAt(end)) ? text.slice(0, end - 1) : text.slice(0, end);
}

/** The text with every lone surrogate replaced by U+FFFD. */
export function wellFormedText(text: string): string {
  if (!anySurrogate.test(text)) return text;
  let out = "";
  let from = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (isHigh(unit) && isLow(text.charCodeAt(i + 1))) {
      i++;
    } else if (isHigh(unit) || isLow(unit)) {
      out += text.slice(from, i) + "\uFFFD";
      from = i + 1;
    }
  }
  return from === 0 ? text : out + text.slice(from);
}

/** A JSON value with every text in it, keys included, made well formed (see wellFormedText). */
export function wellFormedValue<T>(value: T): T {
  if (typeof value === "string") return wellFormedText(value) as T;
  if (Array.isArray(value)) return value.map((item) => wellFormedValue(item)) as T;
  if (value !== null && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) out[wellFormedText(key)] = wellFormedValue(item);
    return out as T;
  }
  return value;
}
