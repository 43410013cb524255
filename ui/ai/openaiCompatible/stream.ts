import { parsedOrUnreadable, reported, unreadable } from "../failures";
import { sseDataPayloads } from "../sse";
import { streamFailure } from "../streamFailure";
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

function payloadTexts(data: string, label: string): string[] {
  try {
    return ssePayloadTexts(data);
  } catch {
    throw unreadable(label, data);
  }
}

/** `label` names the service in a failure's text. */
export async function* readSseTexts(url: string, headers: Headers, body: unknown, signal?: AbortSignal, label = "服务器"): TextPieces {
  for await (const { data, event } of sseDataPayloads(proxyStream(url, headers, body, signal), { keepTail: true })) {
    if (data === "[DONE]") continue;
    if (event === "error") throw reported(label, streamFailure(errorEventValue(data), event, data) ?? data);
    const pieces = payloadTexts(data, label);
    if (pieces.join("") === "") {
      const failure = streamFailure(parsedOrUnreadable(label, data), event, data);
      if (failure !== null) throw reported(label, failure);
    }
    yield* pieces;
  }
}
