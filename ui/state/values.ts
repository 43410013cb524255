// Readers for values of unknown shape (parsed JSON, stored state, imports).

export type Dict = Record<string, unknown>;

/** A JSON object: not null, not a list. */
export function isDict(value: unknown): value is Dict {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The fields of an entry; anything that is not an object has none. */
export function fieldsOf(value: unknown): Dict {
  return typeof value === "object" && value !== null ? (value as Dict) : {};
}

export function isText(value: unknown): value is string {
  return typeof value === "string";
}

/** Only finite numbers count: a NaN or an infinity would poison every sum it enters. */
export function isNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

export function numberOr(value: unknown, fallback: number): number {
  return isNumber(value) ? value : fallback;
}

/** The largest distance from the epoch a `Date` can hold, in milliseconds either way. */
export const maxTime = 8.64e15;

/**
 * A time a view can format: any other number makes `Intl.DateTimeFormat` throw and every
 * `Date` getter give NaN, which blanks the view that draws it.
 */
export function isTime(value: unknown): value is number {
  return isNumber(value) && Math.abs(value) <= maxTime;
}

export function timeOr(value: unknown, fallback: number): number {
  return isTime(value) ? value : fallback;
}

export function textOr(value: unknown, fallback: string): string {
  return isText(value) ? value : fallback;
}

export function flagOr(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

export function isBlank(text: string): boolean {
  return text.trim() === "";
}

export function isNonBlankText(value: unknown): value is string {
  return isText(value) && !isBlank(value);
}

/** Runs of white space become one space; the text is not trimmed. */
export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, " ");
}

/** A base URL is trimmed and loses every trailing slash. */
export function cleanBaseUrl(text: string): string {
  return text.trim().replace(/\/+$/, "");
}

export function oneOf<T extends string>(value: unknown, allowed: readonly T[]): value is T {
  return typeof value === "string" && (allowed as readonly string[]).includes(value);
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export function newId(): string {
  return crypto.randomUUID();
}

export function textOrNewId(value: unknown): string {
  return isText(value) ? value : newId();
}

export function nonEmptyTextOrNewId(value: unknown): string {
  return isText(value) && value !== "" ? value : newId();
}

/** Newest first; Array.prototype.sort is stable, so equal times keep their order. */
export function newestFirst<T>(items: readonly T[], timeOf: (item: T) => number): T[] {
  return [...items].sort((a, b) => timeOf(b) - timeOf(a));
}
