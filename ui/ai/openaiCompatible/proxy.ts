import { invoke, isInApp, listen } from "../../app/bridge";
import { wellFormedValue } from "../../state/textCut";
import { abortError, isAbortError, StatusError } from "../errors";
import { cutOff } from "../failures";
import type { TextPieces } from "../types";

export type Headers = Record<string, string>;

// The argument `payload` of both proxy commands.
export interface HttpRequestPayload {
  url: string;
  headers?: Headers | null;
  body: unknown;
}

// The native proxy's reply to ai_http_post.
export interface AiHttpReply {
  status: number;
  body: string;
}

export interface AiStreamChunk {
  request_id: string;
  bytes: number[];
}

export interface AiStreamEnd {
  request_id: string;
  status: number;
}

export interface AiStreamError {
  request_id: string;
  status: number | null;
  error: string;
}

// The bridge rejects with the native error text itself; callers read `.message`.
function asError(reason: unknown): unknown {
  return typeof reason === "string" ? new Error(reason) : reason;
}

// The native side reports a broken transfer in English; its reason, from the HTTP client, is kept.
const readFailed = "failed to read response: ";
const sendFailed = "network request failed: ";

function streamError({ error, status }: AiStreamError): Error {
  if (error.startsWith(readFailed)) return cutOff(error.slice(readFailed.length));
  if (error.startsWith(sendFailed)) return new StatusError(`网络请求失败：${error.slice(sendFailed.length)}`, status);
  return new StatusError(error, status);
}

function whenAborted(signal: AbortSignal | undefined): { promise: Promise<never>; dispose: () => void } {
  if (!signal) return { promise: new Promise<never>(() => {}), dispose: () => {} };
  let onAbort = () => {};
  const promise = new Promise<never>((_, reject) => {
    onAbort = () => reject(abortError());
    signal.addEventListener("abort", onAbort, { once: true });
  });
  return { promise, dispose: () => signal.removeEventListener("abort", onAbort) };
}

async function fetchPost(url: string, headers: Headers, body: unknown, signal?: AbortSignal): Promise<AiHttpReply> {
  try {
    const response = await fetch(url, { method: "POST", headers, body: JSON.stringify(body), signal });
    const text = await response.text().catch((error: unknown) => {
      if (signal?.aborted) throw error;
      return "";
    });
    return { status: response.status, body: text };
  } catch (error) {
    throw signal?.aborted || isAbortError(error) ? abortError() : error;
  }
}

export async function proxyPost(url: string, headers: Headers, requested: unknown, signal?: AbortSignal): Promise<AiHttpReply> {
  if (signal?.aborted) throw abortError();
  // A text stored before cuts kept surrogate pairs whole may hold half of one; the native side
  // refuses to send such a body, so it goes out with U+FFFD in its place.
  const body = wellFormedValue(requested);
  if (!isInApp()) return fetchPost(url, headers, body, signal);
  // A stop answers at once; the native request runs on and its reply is dropped.
  const aborted = whenAborted(signal);
  try {
    const call = invoke<AiHttpReply>("ai_http_post", { payload: { url, headers, body } satisfies HttpRequestPayload }).catch((reason: unknown) => {
      throw asError(reason);
    });
    return await Promise.race([call, aborted.promise]);
  } finally {
    aborted.dispose();
  }
}

async function* fetchStream(url: string, headers: Headers, body: unknown, signal?: AbortSignal): TextPieces {
  let response: Response;
  try {
    response = await fetch(url, { method: "POST", headers, body: JSON.stringify(body), signal });
  } catch (error) {
    throw signal?.aborted || isAbortError(error) ? abortError() : error;
  }
  if (response.status < 200 || response.status > 299) {
    const text = await response.text().catch(() => String(response.status));
    if (signal?.aborted) throw abortError();
    throw new StatusError(text, response.status);
  }
  if (!response.body) return;
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let finished = false;
  try {
    for (;;) {
      let step: ReadableStreamReadResult<Uint8Array>;
      try {
        step = await reader.read();
      } catch (error) {
        throw signal?.aborted || isAbortError(error) ? abortError() : cutOff(error);
      }
      if (step.done) break;
      const text = decoder.decode(step.value, { stream: true });
      if (text !== "") yield text;
    }
    finished = true;
    const rest = decoder.decode();
    if (rest !== "") yield rest;
  } finally {
    // A consumer that stops early releases the connection.
    if (!finished) reader.cancel().catch(() => {});
  }
}

function newRequestId(): string {
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

async function* bridgeStream(url: string, headers: Headers, body: unknown, signal?: AbortSignal): TextPieces {
  const requestId = newRequestId();
  const queue: string[] = [];
  const decoder = new TextDecoder();
  let ended = false;
  let replied = false;
  let failure: unknown = undefined;
  let wake: () => void = () => {};
  const poke = () => wake();

  const mine = (payload: { request_id?: unknown } | undefined) => payload?.request_id === requestId;
  const subscriptions = await Promise.allSettled([
    listen<AiStreamChunk>("ai-stream-chunk", ({ payload }) => {
      if (!mine(payload)) return;
      const text = decoder.decode(new Uint8Array(payload.bytes), { stream: true });
      if (text !== "") queue.push(text);
      poke();
    }),
    listen<AiStreamError>("ai-stream-error", ({ payload }) => {
      if (!mine(payload)) return;
      failure ??= streamError(payload);
      ended = true;
      poke();
    }),
    listen<AiStreamEnd>("ai-stream-end", ({ payload }) => {
      if (!mine(payload)) return;
      const rest = decoder.decode();
      if (rest !== "") queue.push(rest);
      ended = true;
      poke();
    }),
  ]);
  const unlisteners = subscriptions.flatMap((s) => (s.status === "fulfilled" ? [s.value] : []));
  const onAbort = () => {
    failure = abortError();
    ended = true;
    poke();
  };
  try {
    const refused = subscriptions.find((s) => s.status === "rejected");
    if (refused) throw asError((refused as PromiseRejectedResult).reason);
    if (signal?.aborted) throw abortError();
    signal?.addEventListener("abort", onAbort, { once: true });

    invoke("ai_http_stream", { requestId, payload: { url, headers, body } satisfies HttpRequestPayload }).then(
      () => {
        replied = true;
        poke();
      },
      (reason: unknown) => {
        failure ??= asError(reason);
        ended = true;
        replied = true;
        poke();
      },
    );

    for (;;) {
      while (queue.length > 0) yield queue.shift() as string;
      if (failure !== undefined) throw failure;
      // The command replies only after its last event, so the reply closes the stream.
      if (ended && replied) return;
      await new Promise<void>((resolve) => {
        wake = resolve;
        if (queue.length > 0 || failure !== undefined || (ended && replied)) resolve();
      });
    }
  } finally {
    signal?.removeEventListener("abort", onAbort);
    for (const unlisten of unlisteners) unlisten();
  }
}

// The response body as decoded text fragments, as they arrive.
export async function* proxyStream(url: string, headers: Headers, requested: unknown, signal?: AbortSignal): TextPieces {
  if (signal?.aborted) throw abortError();
  const body = wellFormedValue(requested);
  yield* isInApp() ? bridgeStream(url, headers, body, signal) : fetchStream(url, headers, body, signal);
}
