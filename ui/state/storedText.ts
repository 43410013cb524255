// The stored value as text: built field by field from texts kept per record, and read back.

import { storedFields, type StoredField } from "./persist";
import { isDict, type Dict } from "./values";

export type Blob = { state: Dict; version?: unknown };
export type Fields = Map<StoredField, unknown>;

// Records are never changed in place (every action builds new objects), so a
// value's text can be kept by identity: a pomodoro tick then serialises the
// timer alone, not every session with its images.
const texts = new WeakMap<object, string>();
// And a value the serialiser refused is refused again at once: nesting too deep for it takes
// seconds to walk to the stack's end, and every later write would walk it again. The refused
// member is remembered too, since each change of a record copies it into a new one.
const refusals = new WeakMap<object, unknown>();

function members(value: object): unknown[] {
  return Array.isArray(value) ? value : Object.values(value);
}

function refusedMember(value: object): unknown {
  for (const member of members(value)) {
    if (typeof member === "object" && member !== null && refusals.has(member)) return refusals.get(member);
  }
  return undefined;
}

export function textOf(value: unknown): string {
  if (typeof value !== "object" || value === null) return JSON.stringify(value);
  let text = texts.get(value);
  if (text === undefined) {
    const refused = refusals.get(value) ?? refusedMember(value);
    if (refused !== undefined) throw refused;
    try {
      text = JSON.stringify(value);
    } catch (error) {
      refusals.set(value, error);
      for (const member of members(value)) {
        if (typeof member !== "object" || member === null) continue;
        try {
          JSON.stringify(member);
        } catch {
          refusals.set(member, error);
        }
      }
      throw error;
    }
    texts.set(value, text);
  }
  return text;
}

/**
 * The stored value, or null when it is no object with a state object. A byte-order mark in
 * front is read past: JSON.parse refuses it, though the text after it is the value whole
 * (an editor or a copy from a file leaves one).
 */
export function parseBlob(raw: string): Blob | null {
  try {
    const blob: unknown = JSON.parse(raw.charCodeAt(0) === 0xfeff ? raw.slice(1) : raw);
    return isDict(blob) && isDict(blob.state) ? (blob as Blob) : null;
  } catch {
    return null;
  }
}

export function fieldsOf(state: object): Fields {
  const fields: Fields = new Map();
  for (const field of storedFields) {
    const value = (state as Dict)[field];
    if (value !== undefined) fields.set(field, value);
  }
  return fields;
}

export function stateOf(fields: Fields): Dict {
  return Object.fromEntries(fields);
}

/** The same text JSON.stringify would give, built from the per-field texts. */
export function assemble(fields: Fields, version: number): string {
  const parts: string[] = [];
  for (const [field, value] of fields) parts.push(`${JSON.stringify(field)}:${textOf(value)}`);
  return `{"state":{${parts.join(",")}},"version":${version}}`;
}

export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === undefined || b === undefined) return false;
  try {
    return textOf(a) === textOf(b);
  } catch {
    // Too deep for the serialiser: it cannot be what was stored, and the write will say so.
    return false;
  }
}
