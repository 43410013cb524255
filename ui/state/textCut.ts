// Cuts of a user's or a model's text by length, and text made safe to send. A cut counts
// characters (code points), as a reader does, not UTF-16 units: 130 emoji are 260 units. It ends
// at the edge of a grapheme, so a family emoji joined by U+200D or a letter with its combining
// accent is kept whole or left out whole; half of one shows as a different picture, and half a
// surrogate pair is no text at all (the native side refuses to serialise it).

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;
// Without the u flag a class matches single code units, pairs included; most texts (and every
// image's Base64) have none, and skip the walk below.
const anySurrogate = /[\uD800-\uDFFF]/;

let graphemes: Intl.Segmenter | undefined;
// The segmenter copies the text it is given; around a cut it is given this much on each side.
// A grapheme longer than that (a letter under dozens of stacked marks) may still be split.
const graphemeReach = 64;

/** The UTF-16 offset where the grapheme that holds offset `at` begins; `at` when one begins there. */
export function graphemeStart(text: string, at: number): number {
  if (at <= 0 || at >= text.length) return at;
  graphemes ??= new Intl.Segmenter(undefined, { granularity: "grapheme" });
  const from = Math.max(0, at - graphemeReach);
  const around = graphemes.segment(text.slice(from, at + graphemeReach)).containing(at - from);
  return around === undefined ? at : from + around.index;
}

/** The UTF-16 offset after the first `count` code points, or the text's length. */
function afterCodePoints(text: string, count: number): number {
  let at = 0;
  for (let n = 0; n < count && at < text.length; n++) {
    at += isHigh(text.charCodeAt(at)) && isLow(text.charCodeAt(at + 1)) ? 2 : 1;
  }
  return at;
}

/**
 * The text's first `maxChars` characters, ending where a grapheme ends: when the cut would
 * fall inside one, it stops before it.
 */
export function cutText(text: string, maxChars: number): string {
  // A text of no more units than the limit has no more characters either.
  if (text.length <= maxChars) return text;
  const end = afterCodePoints(text, Math.max(0, maxChars));
  if (end >= text.length) return text;
  return text.slice(0, graphemeStart(text, end));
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
