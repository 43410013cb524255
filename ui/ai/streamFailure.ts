// A stream that reports a failure inside its body: an error object where a piece of the
// answer would be ("data: {"error":{"message":…}}" from OpenAI-compatible servers and from
// Gemini), an error event of the Responses API, or any data line sent as `event: error`.
// Taken for a piece with no text, such a line would end the reply as if it were finished.

type Json = Record<string, unknown>;

function isRecord(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Relays that write every field of their chunk type send `"error": ""` or an error object of
// empty fields beside each piece of a sound answer; that is no failure.
function isBlank(value: unknown): boolean {
  if (value === undefined || value === null || value === false || value === 0) return true;
  if (typeof value === "string") return value.trim() === "";
  if (Array.isArray(value)) return value.every(isBlank);
  if (isRecord(value)) return Object.values(value).every(isBlank);
  return false;
}

function messageOf(error: unknown): string | undefined {
  if (typeof error === "string" && error.trim() !== "") return error;
  if (isRecord(error) && typeof error.message === "string" && error.message.trim() !== "") return error.message;
  if (error === undefined || error === null || error === false) return undefined;
  return JSON.stringify(error);
}

/**
 * The failure's message when a parsed data payload (with the name of its event) reports one,
 * else null. Callers ask only for payloads that brought no text, except for error events.
 */
export function streamFailure(value: unknown, event: string, data: string): string | null {
  if (isRecord(value)) {
    const found =
      (isBlank(value.error) ? undefined : messageOf(value.error)) ??
      (value.type === "error" ? messageOf(value) : undefined) ??
      (value.type === "response.failed" && isRecord(value.response) ? messageOf(value.response.error) : undefined);
    if (found !== undefined) return found;
  }
  if (event === "error") return (isRecord(value) ? messageOf(value) : undefined) ?? data;
  return null;
}

export class StreamFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = "StreamFailure";
  }
}
