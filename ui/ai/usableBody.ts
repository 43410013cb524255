// What of a whole response body the page can use, taken while the body is read. A page keeps at
// most `replyLimit` characters of one reply, and a body of millions of characters read whole and
// parsed in one go holds every window for a quarter of a second or more, in the web process they
// all share. Here each piece of the body costs in proportion to itself: every string is cut to
// `usableTextChars` characters (past the limit, so that the reply is still seen to be too long
// and is cut with its note, at a grapheme), the rest is kept as the server wrote it, and the body
// kept is bounded, so that what is parsed in the end is too. The native proxy cuts the bodies it
// reads the same way (src/ai_proxy/usable_body.cpp).
import { nextTask } from "../app/nextTask";
import { abortError, isAbortError } from "./errors";
import { cutOff } from "./failures";

export const usableTextChars = 201_000;
// Room for a reply text cut at its limit in the longest form JSON gives it (six units an
// escaped character) beside everything else a reply holds. Past it, what is left of the body
// is no reply the page could use, and is not kept.
export const usableBodyUnits = 2_000_000;
// The bytes taken between two chances for the other windows' calls and events.
const bytesPerTask = 1 << 18;

const QUOTE = 0x22;
const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;
// The longest character of a string literal: a surrogate pair written as two escapes.
const longestCharacter = 12;
const stringStop = /["\\\n\r]/g;

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

function escapedUnit(text: string, at: number): number {
  const hex = text.slice(at + 2, at + 6);
  return /^[0-9a-fA-F]{4}$/.test(hex) ? Number.parseInt(hex, 16) : -1;
}

/** The length of the escape at `at` in a string literal, or 0 when the text ends inside it. */
function escapeLength(text: string, at: number): number {
  if (at + 1 >= text.length) return 0;
  if (text[at + 1] !== "u") return 2;
  if (at + 6 > text.length) return 0;
  if (!isHigh(escapedUnit(text, at))) return 6;
  if (at + longestCharacter > text.length) return 0;
  const paired = text[at + 6] === "\\" && text[at + 7] === "u" && isLow(escapedUnit(text, at + 6));
  return paired ? longestCharacter : 6;
}

/**
 * A body taken piece by piece, with each string cut to `maxChars` characters (an escape, or a
 * pair of them for one code point, is one) and never inside one; a string also ends at a line's
 * end, which JSON never holds inside one, so a stray quote in a text that is no JSON cannot make
 * the rest of it one string. What is kept stops at `maxUnits` UTF-16 units.
 */
export class BodyCut {
  private keptUnits = 0;
  private held = ""; // the start of an escape that the next piece completes
  private inString = false;
  private chars = 0; // characters of the current string so far
  private cutting = false; // the current string is past its cut

  constructor(
    private readonly maxChars = usableTextChars,
    private readonly maxUnits = usableBodyUnits,
  ) {}

  /** Takes the next piece of the body; returns what of it is kept. */
  push(piece: string): string {
    const text = this.held + piece;
    this.held = "";
    let out = "";
    let from = 0; // the start of the text not yet kept or dropped
    let at = 0;
    while (at < text.length) {
      if (!this.inString) {
        const quote = text.indexOf('"', at);
        if (quote === -1) break;
        this.inString = true;
        this.chars = 0;
        this.cutting = false;
        at = quote + 1;
        continue;
      }
      stringStop.lastIndex = at;
      const stop = stringStop.test(text) ? stringStop.lastIndex - 1 : text.length;
      if (this.cutting) {
        // Past the cut only the string's end is looked for, an escape at a time.
        at = from = stop;
      } else if (stop > at) {
        // A run with no escape in it, counted up to its end or to the cut.
        at = this.count(text, at, stop);
        if (at < stop) {
          out += text.slice(from, at);
          this.cutting = true;
          from = at;
        }
        continue;
      }
      if (at === text.length) break;
      const unit = text.charCodeAt(at);
      if (unit === QUOTE || unit === LINE_FEED || unit === CARRIAGE_RETURN) {
        this.inString = false;
        at++;
        continue;
      }
      const length = escapeLength(text, at);
      if (length === 0) {
        this.held = text.slice(at);
        break;
      }
      if (!this.cutting && this.chars === this.maxChars) {
        out += text.slice(from, at);
        this.cutting = true;
      }
      this.chars++;
      at += length;
      if (this.cutting) from = at;
    }
    const end = text.length - this.held.length;
    if (!this.cutting || !this.inString) out += text.slice(from, end);
    return this.keep(out);
  }

  /**
   * Counts the characters of a run of units from `at` to `stop` that holds no escape; returns
   * where the cut falls in it, or `stop`. A raw surrogate pair is one character, its low unit
   * counting for none, so a pair split between pieces needs nothing held.
   */
  private count(text: string, at: number, stop: number): number {
    // A run's units are at least as many as its characters.
    if (this.chars + (stop - at) <= this.maxChars) {
      for (let i = at; i < stop; i++) if (!isLow(text.charCodeAt(i))) this.chars++;
      return stop;
    }
    let i = at;
    for (; i < stop; i++) {
      if (isLow(text.charCodeAt(i))) continue;
      if (this.chars === this.maxChars) break;
      this.chars++;
    }
    return i;
  }

  /** What is left once the body has ended. */
  end(): string {
    const rest = this.held;
    this.held = "";
    return this.keep(this.cutting && this.inString ? "" : rest);
  }

  private keep(text: string): string {
    const room = this.maxUnits - this.keptUnits;
    const kept = text.length <= room ? text : text.slice(0, Math.max(0, room));
    this.keptUnits += kept.length;
    return kept;
  }
}

/** `BodyCut` over a body of bytes, each piece decoded and cut, with a new task now and then. */
export function usablePieces(maxChars = usableTextChars, maxUnits = usableBodyUnits): TransformStream<Uint8Array, string> {
  const decoder = new TextDecoder();
  const cut = new BodyCut(maxChars, maxUnits);
  let sinceTask = 0;
  return new TransformStream({
    async transform(piece, controller) {
      // The network may hand over megabytes at once when the page was busy.
      for (let at = 0; at < piece.length; at += bytesPerTask) {
        const part = piece.subarray(at, at + bytesPerTask);
        const kept = cut.push(decoder.decode(part, { stream: true }));
        if (kept !== "") controller.enqueue(kept);
        sinceTask += part.length;
        if (sinceTask >= bytesPerTask) {
          sinceTask = 0;
          await nextTask();
        }
      }
    },
    flush(controller) {
      const kept = cut.push(decoder.decode()) + cut.end();
      if (kept !== "") controller.enqueue(kept);
    },
  });
}

/**
 * `usablePieces` for a stream, which may go on for as long as it likes: only each text in it is
 * cut, so that no one line of it is longer than a few hundred thousand characters.
 */
export function usableStreamPieces(): TransformStream<Uint8Array, string> {
  return usablePieces(usableTextChars, Infinity);
}

/** The usable text of a whole body; a read that breaks is a connection cut under the answer. */
export async function usableText(response: Response, signal: AbortSignal | undefined): Promise<string> {
  if (!response.body) return "";
  const reader = response.body.pipeThrough(usablePieces()).getReader();
  const parts: string[] = [];
  try {
    for (let step = await reader.read(); !step.done; step = await reader.read()) parts.push(step.value);
  } catch (error) {
    throw signal?.aborted || isAbortError(error) ? abortError() : cutOff(error);
  }
  return parts.join("");
}
