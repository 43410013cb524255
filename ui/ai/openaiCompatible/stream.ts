import { parsedOrUnreadable, reported, unreadable } from "../failures";
import { batchText, sseDataBatches, type SsePayload } from "../sse";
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

function eventText({ data, event }: SsePayload, label: string): string {
  if (data === "[DONE]") return "";
  if (event === "error") throw reported(label, streamFailure(errorEventValue(data), event, data) ?? data);
  const text = payloadTexts(data, label).join("");
  if (text === "") {
    const failure = streamFailure(parsedOrUnreadable(label, data), event, data);
    if (failure !== null) throw reported(label, failure);
  }
  return text;
}

/**
 * The reply's text, a piece for each fragment of the stream that brings any; text before a
 * failure comes before it. `label` names the service in a failure's text.
 */
export async function* readSseTexts(url: string, headers: Headers, body: unknown, signal?: AbortSignal, label = "服务器"): TextPieces {
  for await (const batch of sseDataBatches(proxyStream(url, headers, body, signal), { keepTail: true }))
    yield* batchText(batch, (payload) => eventText(payload, label));
}
