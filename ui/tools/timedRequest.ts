// Web search and the GitHub look-up go over the page's own fetch, which has no time limit of
// its own and cannot be cancelled by the user: a server that never answers would keep the
// chat waiting for ever.
export const requestTimeLimitMs = 15_000;
export const requestTimeoutText = "请求超时（15 秒）";

export interface JsonReply {
  status: number;
  ok: boolean;
  /** The body read as JSON; undefined when it is not JSON. */
  body: unknown;
}

/** One request and its body, within the time limit; rejects with the platform's error, or the time-out. */
export async function requestJson(url: string, init: RequestInit): Promise<JsonReply> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(new Error(requestTimeoutText));
      controller.abort();
    }, requestTimeLimitMs);
  });
  const exchange = (async () => {
    const response = await fetch(url, { ...init, signal: controller.signal });
    const text = await response.text();
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      body = undefined;
    }
    return { status: response.status, ok: response.ok, body };
  })();
  // The abort after the time-out rejects this one too; that rejection is not news any more.
  exchange.catch(() => undefined);
  try {
    return await Promise.race([exchange, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function textOf(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}
