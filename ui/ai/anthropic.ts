import type Anthropic from "@anthropic-ai/sdk";
import { trimHistory } from "../state/history";
import { exposeForTests } from "../state/keysTestHook";
import type { AppSettings } from "../state/types";
import { abortError, friendlyError, isAbortError } from "./errors";
import { cutOff, noAnswer, reported, unreadable } from "./failures";
import { lineFetch } from "./lineChunks";
import { providerOf } from "./providers";
import { StreamFailure, streamFailure } from "./streamFailure";
import { buildSystemPrompt } from "./systemPrompt";
import type { HistoryMessage, PendingImage, TextPieces } from "./types";
import { wellFormedValue } from "../state/textCut";

type AnthropicMessage = Anthropic.MessageParam;

type Library = typeof import("@anthropic-ai/sdk");

// Most windows never call Claude, so the library is loaded with the first call, not with the page.
let library: Promise<Library> | undefined;
function loadLibrary(): Promise<Library> {
  library ??= import("@anthropic-ai/sdk").catch((error: unknown) => {
    library = undefined;
    throw error;
  });
  return library;
}

let cached: { client: Anthropic; apiKey: string; baseURL: string | undefined } | undefined;
let testBaseUrl: string | undefined;

// Tests point the library at a loopback server; the program itself always uses the
// library's own endpoint.
export function setAnthropicBaseUrlForTests(url: string | null): void {
  testBaseUrl = url ?? undefined;
  cached = undefined;
}

exposeForTests("__pebbloAnthropicForTests", { setBaseUrl: setAnthropicBaseUrlForTests });

export async function getAnthropicClient(apiKey: string): Promise<Anthropic> {
  const { default: Anthropic } = await loadLibrary();
  if (cached && cached.apiKey === apiKey && cached.baseURL === testBaseUrl) return cached.client;
  const client = new Anthropic({
    apiKey,
    dangerouslyAllowBrowser: true,
    fetch: lineFetch(),
    ...(testBaseUrl === undefined ? {} : { baseURL: testBaseUrl }),
  });
  cached = { client, apiKey, baseURL: testBaseUrl };
  return client;
}

export function anthropicMessages(
  history: readonly HistoryMessage[],
  text: string,
  settings: AppSettings,
  image: PendingImage | undefined,
): AnthropicMessage[] {
  const earlier = trimHistory([...history], settings).map(({ role, content }) => ({ role, content }));
  const content: AnthropicMessage["content"] = image
    ? [
        {
          type: "image",
          source: { type: "base64", media_type: image.mimeType as Anthropic.Base64ImageSource["media_type"], data: image.base64 },
        },
        { type: "text", text },
      ]
    : text;
  return [...earlier, { role: "user", content }];
}

// The library ends a stopped request with its own error; callers look for "AbortError". Its
// other errors read "500 {\"type\":\"error\",…}" or the engine's "Load failed": the user gets
// what went wrong in Chinese, with the server's own message.
async function failureOf(error: unknown, label: string, signal: AbortSignal | undefined, started: boolean): Promise<unknown> {
  if (signal?.aborted || isAbortError(error)) return abortError();
  const loaded = await library?.catch(() => undefined);
  if (loaded && error instanceof loaded.default.APIUserAbortError) return abortError();
  if (error instanceof StreamFailure) return error;
  if (loaded && error instanceof loaded.default.APIError && !(error instanceof loaded.default.APIConnectionError)) {
    const body = error.error === undefined ? "" : JSON.stringify(error.error);
    if (typeof error.status === "number") return new StreamFailure(friendlyError(label, body !== "" ? body : `HTTP ${error.status}`));
    // An error event inside the stream, in the server's words.
    return reported(label, streamFailure(error.error, "error", body) ?? error.message);
  }
  // The library does not say which data line it could not read.
  if (error instanceof SyntaxError) return unreadable(label, "");
  const cause = loaded && error instanceof loaded.default.APIConnectionError ? (error as { cause?: unknown }).cause : undefined;
  // A failure without a status: before the answer began, no response came; after, the
  // connection broke under it.
  if (started) return cutOff(cause ?? error);
  return new StreamFailure(friendlyError(label, cause ?? error));
}

// Always streamed, whatever the stream setting: the reply arrives as text deltas.
// onChunk is not called: the caller sees every piece as it is passed on.
export async function* anthropicClient(
  text: string,
  history: readonly HistoryMessage[],
  settings: AppSettings,
  _onChunk?: (piece: string) => void,
  signal?: AbortSignal,
  image?: PendingImage,
): TextPieces {
  const label = providerOf(settings.aiProvider).label;
  if (!settings.apiKey) {
    yield `⚠️ 请先在设置中填写 ${label} API Key`;
    return;
  }
  if (signal?.aborted) throw abortError();
  let started = false;
  let finished = false;
  let answered = false;
  let stopReason: string | null = null;
  try {
    const client = await getAnthropicClient(settings.apiKey);
    const stream = await client.messages.create(
      wellFormedValue({
        model: settings.model,
        max_tokens: settings.maxTokens,
        system: buildSystemPrompt(settings),
        messages: anthropicMessages(history, text, settings, image),
        temperature: settings.temperature,
        stream: true as const,
      }),
      { signal },
    );
    for await (const event of stream) {
      started = true;
      if (event.type === "content_block_delta" && event.delta.type === "text_delta") {
        answered ||= event.delta.text !== "";
        yield event.delta.text;
      } else if (event.type === "message_stop") finished = true;
      else if (event.type === "message_delta") stopReason = event.delta.stop_reason ?? stopReason;
    }
    // The library's event stream ends quietly when it is aborted, and when the connection ends
    // before the message does: only "message_stop" says the reply is whole.
    if (signal?.aborted) throw abortError();
  } catch (error) {
    throw await failureOf(error, label, signal, started);
  }
  if (!finished) throw started ? cutOff() : noAnswer(label);
  if (!answered) throw noAnswer(label, stopReason ?? undefined);
}

export async function anthropicOnce(prompt: string, settings: AppSettings): Promise<string> {
  if (!settings.apiKey || settings.aiProvider !== "anthropic") return "";
  const client = await getAnthropicClient(settings.apiKey);
  const message = await client.messages.create(
    wellFormedValue({
      model: settings.model,
      max_tokens: Math.min(settings.maxTokens, 1024),
      messages: [{ role: "user" as const, content: prompt }],
      temperature: settings.temperature,
    }),
  );
  const first = message.content[0];
  return first?.type === "text" ? first.text : "";
}
