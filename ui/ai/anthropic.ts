import type Anthropic from "@anthropic-ai/sdk";
import { trimHistory } from "../state/history";
import { exposeForTests } from "../state/keysTestHook";
import type { AppSettings } from "../state/types";
import { abortError, isAbortError } from "./errors";
import { providerOf } from "./providers";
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

// The library ends a stopped request with its own error; callers look for "AbortError".
async function stopped(error: unknown, signal: AbortSignal | undefined): Promise<unknown> {
  if (signal?.aborted || isAbortError(error)) return abortError();
  const loaded = await library?.catch(() => undefined);
  return loaded && error instanceof loaded.default.APIUserAbortError ? abortError() : error;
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
  if (!settings.apiKey) {
    yield `⚠️ 请先在设置中填写 ${providerOf(settings.aiProvider).label} API Key`;
    return;
  }
  if (signal?.aborted) throw abortError();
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
      if (event.type === "content_block_delta" && event.delta.type === "text_delta") yield event.delta.text;
    }
    // The library's event stream ends quietly when it is aborted.
    if (signal?.aborted) throw abortError();
  } catch (error) {
    throw await stopped(error, signal);
  }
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
