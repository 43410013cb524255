import { trimHistory } from "../state/history";
import type { AppSettings } from "../state/types";
import { abortError, friendlyError, isAbortError } from "./errors";
import { providerOf, rawBase } from "./providers";
import { sseDataPayloads } from "./sse";
import { StreamFailure, streamFailure } from "./streamFailure";
import { buildSystemPrompt } from "./systemPrompt";
import type { HistoryMessage, PendingImage, TextPieces } from "./types";
import { wellFormedValue } from "../state/textCut";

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

function candidateText(value: unknown): string {
  const candidates = (value as { candidates?: unknown } | null)?.candidates;
  const parts = Array.isArray(candidates) ? (candidates[0] as { content?: { parts?: unknown } })?.content?.parts : undefined;
  if (!Array.isArray(parts)) return "";
  return parts.map((part) => (typeof part?.text === "string" ? part.text : "")).join("");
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

async function* bodyText(body: ReadableStream<Uint8Array>): AsyncGenerator<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let finished = false;
  try {
    for (;;) {
      const step = await reader.read();
      if (step.done) break;
      const text = decoder.decode(step.value, { stream: true });
      if (text !== "") yield text;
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

  try {
    const response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      signal,
    });
    if (response.status < 200 || response.status > 299) {
      const raw = await response.text().catch(() => "");
      if (signal?.aborted) throw abortError();
      throw new Error(withoutKey(friendlyError(row.label, raw !== "" ? raw : String(response.status)), apiKey));
    }
    if (!streaming) {
      yield candidateText(await response.json());
      return;
    }
    if (!response.body) return;
    // Gemini ends every event with a line feed; an unfinished last line is dropped.
    for await (const { data, event } of sseDataPayloads(bodyText(response.body), { keepTail: false })) {
      const value: unknown = JSON.parse(data);
      const piece = candidateText(value);
      if (piece !== "") {
        yield piece;
        continue;
      }
      const failure = streamFailure(value, event, data);
      if (failure !== null) throw new StreamFailure(failure);
    }
  } catch (error) {
    throw signal?.aborted || isAbortError(error) ? abortError() : redacted(error, apiKey);
  }
}
