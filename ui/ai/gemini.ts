import { trimHistory } from "../state/history";
import type { AppSettings } from "../state/types";
import { abortError, friendlyError, isAbortError } from "./errors";
import { providerOf, rawBase } from "./providers";
import { batchText, sseDataBatches } from "./sse";
import { cutOff, noAnswer, parsedOrUnreadable, reported } from "./failures";
import { streamFailure } from "./streamFailure";
import { buildSystemPrompt } from "./systemPrompt";
import type { HistoryMessage, PendingImage, TextPieces } from "./types";
import { wellFormedValue } from "../state/textCut";
import { usableStreamPieces, usableText } from "./usableBody";

type GeminiPart = { text: string } | { inlineData: { mimeType: string; data: string } };

export interface GeminiContent {
  role: "user" | "model";
  parts: GeminiPart[];
}

const personaAcknowledged = "好的，我会按这个角色设定回复。";

export function geminiContents(
  history: readonly HistoryMessage[],
  text: string,
  settings: AppSettings,
  image: PendingImage | undefined,
): GeminiContent[] {
  const earlier = trimHistory([...history], settings).map(
    (m): GeminiContent => ({ role: m.role === "assistant" ? "model" : "user", parts: [{ text: m.content }] }),
  );
  const userParts: GeminiPart[] = image
    ? [{ text }, { inlineData: { mimeType: image.mimeType, data: image.base64 } }]
    : [{ text }];
  return [
    { role: "user", parts: [{ text: buildSystemPrompt(settings) }] },
    { role: "model", parts: [{ text: personaAcknowledged }] },
    ...earlier,
    { role: "user", parts: userParts },
  ];
}

function firstCandidate(value: unknown): { content?: { parts?: unknown }; finishReason?: unknown } | undefined {
  const candidates = (value as { candidates?: unknown } | null)?.candidates;
  const first: unknown = Array.isArray(candidates) ? candidates[0] : undefined;
  return typeof first === "object" && first !== null ? first : undefined;
}

function candidateText(value: unknown): string {
  const parts = firstCandidate(value)?.content?.parts;
  if (!Array.isArray(parts)) return "";
  return parts.map((part) => (typeof part?.text === "string" ? part.text : "")).join("");
}

// Every reply ends with a candidate that names why it finished; a prompt the service refuses
// has no candidate and names why it was blocked.
function finishReason(value: unknown): string | undefined {
  const reason = firstCandidate(value)?.finishReason;
  return typeof reason === "string" && reason !== "" ? reason : undefined;
}

function blockReason(value: unknown): string | undefined {
  const feedback = (value as { promptFeedback?: { blockReason?: unknown } } | null)?.promptFeedback;
  const reason = feedback?.blockReason;
  return typeof reason === "string" && reason !== "" ? reason : undefined;
}

// The key rides in the query string, so nothing we report may carry the URL or the key.
function withoutKey(message: string, apiKey: string): string {
  if (apiKey === "") return message;
  return message.split(encodeURIComponent(apiKey)).join("***").split(apiKey).join("***");
}

function redacted(error: unknown, apiKey: string): unknown {
  if (!(error instanceof Error)) return error;
  const message = withoutKey(error.message, apiKey);
  return message === error.message ? error : new Error(message);
}

// The body as decoded text, each text in it cut to what the page can use (one event may carry a
// whole reply); a read that fails once the answer has begun is a broken connection.
async function* bodyText(body: ReadableStream<Uint8Array>, signal: AbortSignal | undefined): AsyncGenerator<string> {
  const reader = body.pipeThrough(usableStreamPieces()).getReader();
  let finished = false;
  try {
    for (;;) {
      let step: ReadableStreamReadResult<string>;
      try {
        step = await reader.read();
      } catch (error) {
        throw signal?.aborted || isAbortError(error) ? abortError() : cutOff(error);
      }
      if (step.done) break;
      if (step.value !== "") yield step.value;
    }
    finished = true;
  } finally {
    if (!finished) reader.cancel().catch(() => {});
  }
}

// onChunk is not called by this client either.
export async function* geminiClient(
  text: string,
  history: readonly HistoryMessage[],
  settings: AppSettings,
  _onChunk?: (piece: string) => void,
  signal?: AbortSignal,
  image?: PendingImage,
): TextPieces {
  const row = providerOf(settings.aiProvider);
  const base = rawBase(settings);
  const apiKey = settings.apiKey;
  if (!apiKey) {
    yield `⚠️ 请先填写 ${row.label} API Key`;
    return;
  }
  if (signal?.aborted) throw abortError();
  const streaming = settings.streamOutput === true;
  const method = streaming ? "streamGenerateContent" : "generateContent";
  const query = new URLSearchParams({ key: apiKey });
  if (streaming) query.set("alt", "sse");
  const url = `${base}/models/${encodeURIComponent(settings.model)}:${method}?${query.toString()}`;
  const body = wellFormedValue({
    contents: geminiContents(history, text, settings, image),
    generationConfig: { temperature: settings.temperature, maxOutputTokens: settings.maxTokens },
  });

  let response: Response;
  try {
    response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      signal,
    });
  } catch (error) {
    // No response at all: the engine's words ("Load failed") become the network text.
    throw signal?.aborted || isAbortError(error) ? abortError() : new Error(withoutKey(friendlyError(row.label, error), apiKey));
  }
  try {
    if (response.status < 200 || response.status > 299) {
      const raw = await usableText(response, signal).catch(() => "");
      if (signal?.aborted) throw abortError();
      throw new Error(friendlyError(row.label, raw !== "" ? raw : `HTTP ${response.status}`));
    }
    if (!streaming) {
      const value = parsedOrUnreadable(row.label, await usableText(response, signal));
      const piece = candidateText(value);
      if (piece === "") throw noAnswer(row.label, blockReason(value) ?? finishReason(value));
      yield piece;
      return;
    }
    if (!response.body) throw noAnswer(row.label);
    let finished: string | undefined;
    let answered = false;
    let blocked: string | undefined;
    // Gemini ends every event with a line feed; an unfinished last line is dropped.
    for await (const batch of sseDataBatches(bodyText(response.body, signal), { keepTail: false })) {
      yield* batchText(batch, ({ data, event }) => {
        const value = parsedOrUnreadable(row.label, data);
        finished ??= finishReason(value);
        blocked ??= blockReason(value);
        const piece = candidateText(value);
        if (piece !== "") {
          answered = true;
          return piece;
        }
        const failure = streamFailure(value, event, data);
        if (failure !== null) throw reported(row.label, failure);
        return "";
      });
    }
    if (signal?.aborted) throw abortError();
    if (blocked !== undefined && !answered) throw noAnswer(row.label, blocked);
    // The body ended before the candidate said why it finished: the connection was cut.
    if (finished === undefined) throw answered ? cutOff() : noAnswer(row.label);
    if (!answered) throw noAnswer(row.label, finished);
  } catch (error) {
    throw signal?.aborted || isAbortError(error) ? abortError() : redacted(error, apiKey);
  }
}
