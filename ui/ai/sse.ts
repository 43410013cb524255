// Server-sent events: the data payloads of a stream of text fragments, one per "data:" line,
// each with the name of the event it came in. Ids and comments carry nothing we read.

export interface SsePayload {
  data: string;
  /** The event's `event:` field, "" when it has none. */
  event: string;
}

function fieldOf(line: string, name: string): string | undefined {
  const trimmed = line.trim();
  if (!trimmed.startsWith(`${name}:`)) return undefined;
  return trimmed.slice(name.length + 1).trim();
}

export interface SseOptions {
  // Whether a last line without its line feed still counts when the stream ends.
  keepTail: boolean;
}

export async function* sseDataPayloads(fragments: AsyncIterable<string>, options: SseOptions): AsyncGenerator<SsePayload> {
  let buffer = "";
  let event = "";
  function* lineOf(line: string): Generator<SsePayload> {
    if (line.trim() === "") {
      // A blank line ends the event; its name does not carry over to the next.
      event = "";
      return;
    }
    const name = fieldOf(line, "event");
    if (name !== undefined) {
      event = name;
      return;
    }
    const data = fieldOf(line, "data");
    if (data !== undefined && data !== "") yield { data, event };
  }
  for await (const fragment of fragments) {
    buffer += fragment;
    if (!fragment.includes("\n")) continue;
    const lines = buffer.split(/\r?\n/);
    buffer = lines.pop() ?? "";
    for (const line of lines) yield* lineOf(line);
  }
  if (options.keepTail) yield* lineOf(buffer);
}
