// Server-sent events: the data payloads of a stream of text fragments, one per "data:" line,
// each with the name of the event it came in. Ids and comments carry nothing we read. They are
// given a fragment's worth at a time: a stream of a megabyte brings some ten thousand payloads,
// and each step of the chain of generators that passes a reply on costs as much again as the
// payload's own work.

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

/** The payloads of the lines that each fragment completes, in order; no batch is empty. */
export async function* sseDataBatches(fragments: AsyncIterable<string>, options: SseOptions): AsyncGenerator<SsePayload[]> {
  let buffer = "";
  let event = "";
  function lineOf(line: string, batch: SsePayload[]): void {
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
    if (data !== undefined && data !== "") batch.push({ data, event });
  }
  for await (const fragment of fragments) {
    buffer += fragment;
    if (!fragment.includes("\n")) continue;
    const lines = buffer.split(/\r?\n/);
    buffer = lines.pop() ?? "";
    const batch: SsePayload[] = [];
    for (const line of lines) lineOf(line, batch);
    if (batch.length > 0) yield batch;
  }
  const last: SsePayload[] = [];
  if (options.keepTail) lineOf(buffer, last);
  if (last.length > 0) yield last;
}

/**
 * The texts of one batch's payloads as one piece, none when they bring no text. A payload whose
 * `textOf` throws ends the batch, but the text of the payloads before it still comes first.
 */
export function* batchText(batch: readonly SsePayload[], textOf: (payload: SsePayload) => string): Generator<string> {
  let text = "";
  try {
    for (const payload of batch) text += textOf(payload);
  } catch (error) {
    if (text !== "") yield text;
    throw error;
  }
  if (text !== "") yield text;
}
