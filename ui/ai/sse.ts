// Server-sent events: the data payloads of a stream of text fragments, one per "data:" line.
// Event names, ids and comments carry nothing we read.

function payloadOf(line: string): string | undefined {
  const trimmed = line.trim();
  if (!trimmed.startsWith("data:")) return undefined;
  const payload = trimmed.slice("data:".length).trim();
  return payload === "" ? undefined : payload;
}

export interface SseOptions {
  // Whether a last line without its line feed still counts when the stream ends.
  keepTail: boolean;
}

export async function* sseDataPayloads(fragments: AsyncIterable<string>, options: SseOptions): AsyncGenerator<string> {
  let buffer = "";
  for await (const fragment of fragments) {
    buffer += fragment;
    if (!fragment.includes("\n")) continue;
    const lines = buffer.split(/\r?\n/);
    buffer = lines.pop() ?? "";
    for (const line of lines) {
      const payload = payloadOf(line);
      if (payload !== undefined) yield payload;
    }
  }
  if (options.keepTail) {
    const payload = payloadOf(buffer);
    if (payload !== undefined) yield payload;
  }
}
