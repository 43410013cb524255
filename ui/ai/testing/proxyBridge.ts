// A stand-in for the desktop shell's AI proxy: ai_http_post and ai_http_stream carried out with
// the page's fetch, their events broadcast to the listeners like the shell does. Tests use it
// to run the in-shell code paths against the loopback servers.
import type { PebbloShell, ShellEvent, UnlistenFn } from "../../app/bridge";

type Handler = (event: ShellEvent<any>) => void;

interface Payload {
  url: string;
  headers?: Record<string, string> | null;
  body: unknown;
}

export interface ProxyBridgeOptions {
  /** Rewrites a request URL, e.g. the official OpenAI host to a loopback server. */
  route?: (url: string) => string;
  /** Commands that reject with this text instead of running (a URL-policy refusal). */
  refuse?: Partial<Record<"ai_http_post" | "ai_http_stream", string>>;
  /** Events of another request broadcast before each chunk of ours. */
  foreignEvents?: boolean;
}

export interface ProxyBridge extends PebbloShell {
  calls: Array<{ name: string; args: Record<string, any> }>;
  /** Listeners in place now, per event name. */
  listenerCount(event: string): number;
  /** Broadcasts an event to its listeners, as the shell would. */
  emit(event: string, payload: unknown): void;
}

export function makeProxyBridge(options: ProxyBridgeOptions = {}): ProxyBridge {
  const route = options.route ?? ((url: string) => url);
  const handlers = new Map<string, Set<Handler>>();
  const calls: ProxyBridge["calls"] = [];

  const emit = (event: string, payload: unknown) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
  };

  const send = (payload: Payload) =>
    fetch(route(payload.url), { method: "POST", headers: payload.headers ?? {}, body: JSON.stringify(payload.body) });

  async function post(payload: Payload) {
    let response: Response;
    try {
      response = await send(payload);
    } catch (error) {
      throw `网络请求失败：${(error as Error).message}`;
    }
    return { status: response.status, body: await response.text() };
  }

  async function stream(requestId: string, payload: Payload) {
    let response: Response;
    try {
      response = await send(payload);
    } catch (error) {
      emit("ai-stream-error", { request_id: requestId, status: null, error: `network request failed: ${(error as Error).message}` });
      return null;
    }
    if (response.status < 200 || response.status > 299) {
      emit("ai-stream-error", { request_id: requestId, status: response.status, error: await response.text() });
      return null;
    }
    const reader = response.body!.getReader();
    try {
      for (;;) {
        const step = await reader.read();
        if (step.done) break;
        if (options.foreignEvents) {
          emit("ai-stream-chunk", { request_id: `${requestId}-other`, bytes: [...new TextEncoder().encode("别人的")] });
          emit("ai-stream-error", { request_id: "other", status: 500, error: "别人的错误" });
          emit("ai-stream-end", { request_id: "other", status: 200 });
        }
        emit("ai-stream-chunk", { request_id: requestId, bytes: [...step.value] });
      }
    } catch (error) {
      emit("ai-stream-error", { request_id: requestId, status: response.status, error: `failed to read response: ${(error as Error).message}` });
      return null;
    }
    emit("ai-stream-end", { request_id: requestId, status: response.status });
    return null;
  }

  return {
    calls,
    emit,
    listenerCount: (event) => handlers.get(event)?.size ?? 0,
    async invoke(name, args) {
      calls.push({ name, args });
      const refusal = options.refuse?.[name as "ai_http_post" | "ai_http_stream"];
      if (refusal !== undefined) throw refusal;
      if (name === "ai_http_post") return post(args.payload as Payload);
      if (name === "ai_http_stream") return stream(args.requestId as string, args.payload as Payload);
      throw `unknown command ${name}`;
    },
    async listen(event, handler): Promise<UnlistenFn> {
      const set = handlers.get(event) ?? new Set<Handler>();
      handlers.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
}

/** Routes the official OpenAI API host to a loopback server. */
export function officialHostTo(serverUrl: string): (url: string) => string {
  return (url) => url.replace(/^https:\/\/api\.openai\.com/i, serverUrl);
}
