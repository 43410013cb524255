import { sseDataPayloads } from "../sse";
import type { TextPieces } from "../types";
import { proxyStream, type Headers } from "./proxy";
import { ssePayloadTexts } from "./sseTexts";

export async function* readSseTexts(url: string, headers: Headers, body: unknown, signal?: AbortSignal): TextPieces {
  for await (const payload of sseDataPayloads(proxyStream(url, headers, body, signal), { keepTail: true })) {
    if (payload === "[DONE]") continue;
    yield* ssePayloadTexts(payload);
  }
}
