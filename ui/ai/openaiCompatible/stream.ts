import { sseDataPayloads } from "../sse";
import { StreamFailure, streamFailure } from "../streamFailure";
import type { TextPieces } from "../types";
import { proxyStream, type Headers } from "./proxy";
import { ssePayloadTexts } from "./sseTexts";

/** An error event's data need not be JSON; its text is the message then. */
function errorEventValue(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return data;
  }
}

export async function* readSseTexts(url: string, headers: Headers, body: unknown, signal?: AbortSignal): TextPieces {
  for await (const { data, event } of sseDataPayloads(proxyStream(url, headers, body, signal), { keepTail: true })) {
    if (data === "[DONE]") continue;
    if (event === "error") throw new StreamFailure(streamFailure(errorEventValue(data), event, data) ?? data);
    const pieces = ssePayloadTexts(data);
    if (pieces.join("") === "") {
      const failure = streamFailure(JSON.parse(data), event, data);
      if (failure !== null) throw new StreamFailure(failure);
    }
    yield* pieces;
  }
}
