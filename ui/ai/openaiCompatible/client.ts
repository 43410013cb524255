import { isAbortError } from "../errors";
import { apiBase, providerOf } from "../providers";
import type { AppSettings } from "../../state/types";
import type { HistoryMessage, PendingImage, TextPieces } from "../types";
import { chatBody, structuredBody, type Turn } from "./bodies";
import { runLadder } from "./ladder";
import { isGpt5Exact, isUnofficialOpenAiBase, resolveApiMode } from "./mode";
import type { Headers } from "./proxy";
import { readSseTexts } from "./stream";

function requestHeaders(apiKey: string, accept: string): Headers {
  const headers: Headers = { "Content-Type": "application/json", Accept: accept };
  // Local and self-hosted servers often run without a key; a bare "Bearer " is refused by some.
  if (typeof apiKey === "string" && apiKey.trim() !== "") headers.Authorization = `Bearer ${apiKey}`;
  return headers;
}

// The OpenAI-compatible client: one streamed attempt, then whole requests down the ladder.
export async function* compatClient(
  text: string,
  history: readonly HistoryMessage[],
  settings: AppSettings,
  onChunk?: (piece: string) => void,
  signal?: AbortSignal,
  image?: PendingImage,
): TextPieces {
  const base = apiBase(settings);
  const row = providerOf(settings.aiProvider);
  if (base === "") {
    yield `⚠️ 请先为 ${row.label} 填写 Base URL`;
    return;
  }
  if (row.needsApiKey && !settings.apiKey) {
    yield `⚠️ 请先在设置中填写 ${row.label} API Key`;
    return;
  }
  const unofficial = isUnofficialOpenAiBase(settings);
  const mode = resolveApiMode(settings);
  const turn: Turn = { text, history, settings };

  if (settings.streamOutput && !image) {
    const [url, body] =
      mode === "responses"
        ? [`${base}/responses`, { ...structuredBody(turn, undefined), stream: true }]
        : [
            `${base}/chat/completions`,
            {
              ...chatBody(turn, undefined, { imageAsNote: true, noSampling: unofficial || isGpt5Exact(settings.model) }),
              stream: true,
            },
          ];
    let running = "";
    try {
      for await (const piece of readSseTexts(url, requestHeaders(settings.apiKey, "text/event-stream"), body, signal, row.label)) {
        running += piece;
        onChunk?.(piece);
        yield piece;
      }
    } catch (error) {
      // Once part of the answer is on screen, a whole request would show its beginning twice.
      if (isAbortError(error) || running.trim() !== "") throw error;
    }
    if (running.trim() !== "") return;
  }

  yield await runLadder({
    turn,
    base,
    label: row.label,
    headers: requestHeaders(settings.apiKey, "application/json"),
    mode,
    unofficial,
    image,
    signal,
  });
}
