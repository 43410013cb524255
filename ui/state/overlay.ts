import { isDict, isNumber } from "./values";

/**
 * Lays the keys of an untrusted object over a record. A key whose base value
 * is a number is taken only as a finite number: a text "5" in `exp` would
 * turn every later sum into string concatenation.
 */
export function overlayNumbers<T extends object>(base: T, value: unknown): T {
  const next = { ...base } as Record<string, unknown>;
  if (!isDict(value)) return next as T;
  for (const [key, v] of Object.entries(value)) {
    // Parsed JSON holds "__proto__" as a plain key; assigning it would swap the prototype.
    if (key === "__proto__") continue;
    if (typeof next[key] === "number" && !isNumber(v)) continue;
    next[key] = v;
  }
  return next as T;
}
