import { afterEach, describe, expect, it } from "vitest";
import type { PebbloShell, ShellEvent } from "../../app/bridge";
import { collect, enterShell, leaveShell } from "../testing/harness";
import { proxyPost, proxyStream } from "./proxy";

afterEach(leaveShell);

type Handler = (event: ShellEvent<any>) => void;

/**
 * A shell whose ai_http_stream plays back scripted events for the caller's request id. Listens
 * take a moment to be in place, like the real bridge's.
 */
function playback(events: Array<[string, Record<string, unknown>]>, options: { reply?: Promise<unknown> } = {}) {
  const handlers = new Map<string, Set<Handler>>();
  const log: string[] = [];
  const shell: PebbloShell = {
    async listen(event, handler) {
      await new Promise((resolve) => setTimeout(resolve, 5));
      log.push(`listen ${event}`);
      const set = handlers.get(event) ?? new Set<Handler>();
      handlers.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
    async invoke(name, args) {
      log.push(name);
      for (const [event, payload] of events) {
        for (const handler of handlers.get(event) ?? []) handler({ event, payload: { request_id: args.requestId, ...payload } });
      }
      return options.reply ?? null;
    },
  };
  return { shell, log, listeners: () => [...handlers.values()].reduce((n, set) => n + set.size, 0) };
}

const stream = () => proxyStream("http://127.0.0.1:1/v1/chat/completions", {}, { model: "m" });

describe("stream events from the shell", () => {
  it("subscribes to all three events before it starts the command", async () => {
    const fake = playback([["ai-stream-end", { status: 200 }]]);
    enterShell(fake.shell);
    await collect(stream());
    expect(fake.log.slice(0, 3).sort()).toEqual(["listen ai-stream-chunk", "listen ai-stream-end", "listen ai-stream-error"]);
    expect(fake.log[3]).toBe("ai_http_stream");
    expect(fake.listeners()).toBe(0);
  });

  it("keeps one decoder across chunk events, so a split character survives", async () => {
    const [a, b, c] = new TextEncoder().encode("你");
    const fake = playback([
      ["ai-stream-chunk", { bytes: [0x41, a, b] }],
      ["ai-stream-chunk", { bytes: [c, 0x42] }],
      ["ai-stream-chunk", { bytes: [a] }],
      ["ai-stream-end", { status: 200 }],
    ]);
    enterShell(fake.shell);
    const outcome = await collect(stream());
    // A sequence still open at the end becomes U+FFFD instead of vanishing.
    expect(outcome.text).toBe("A你B\uFFFD");
  });

  it("fails with the error event's text and status", async () => {
    const fake = playback([
      ["ai-stream-chunk", { bytes: [0x41] }],
      ["ai-stream-error", { status: 401, error: '{"error":"bad key"}' }],
    ]);
    enterShell(fake.shell);
    const outcome = await collect(stream());
    expect(outcome.pieces).toEqual(["A"]);
    expect(outcome.error).toMatchObject({ message: '{"error":"bad key"}', status: 401 });
    expect(fake.listeners()).toBe(0);
  });

  it("ends only once the command has replied after its last event", async () => {
    let reply: (value: null) => void = () => {};
    const fake = playback([["ai-stream-end", { status: 200 }]], { reply: new Promise((resolve) => (reply = resolve)) });
    enterShell(fake.shell);
    let finished = false;
    const done = collect(stream()).then(() => (finished = true));
    await new Promise((resolve) => setTimeout(resolve, 40));
    expect(finished).toBe(false);
    reply(null);
    await done;
    expect(finished).toBe(true);
  });

  it("stops at once on abort while the command is still running", async () => {
    const fake = playback([["ai-stream-chunk", { bytes: [0x41] }]], { reply: new Promise(() => {}) });
    enterShell(fake.shell);
    const controller = new AbortController();
    const outcome = await collect(
      (async function* () {
        for await (const piece of proxyStream("http://127.0.0.1:1/x", {}, {}, controller.signal)) {
          yield piece;
          controller.abort();
        }
      })(),
    );
    expect(outcome.pieces).toEqual(["A"]);
    expect(outcome.error).toMatchObject({ name: "AbortError", message: "请求已停止" });
    expect(fake.listeners()).toBe(0);
  });
});

describe("whole requests through the shell", () => {
  it("hands a refusal on as an error with the shell's text", async () => {
    enterShell({ invoke: () => Promise.reject("AI 请求仅允许 http/https 地址"), listen: async () => () => {} });
    await expect(proxyPost("ftp://x", {}, null)).rejects.toMatchObject({ message: "AI 请求仅允许 http/https 地址" });
  });

  it("answers a stop at once while the native request runs on", async () => {
    enterShell({ invoke: () => new Promise(() => {}), listen: async () => () => {} });
    const controller = new AbortController();
    const pending = proxyPost("http://127.0.0.1:1/x", {}, {}, controller.signal);
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError", message: "请求已停止" });
  });

  it("sends the payload the native proxy expects", async () => {
    const calls: unknown[] = [];
    enterShell({
      invoke: async (name, args) => {
        calls.push([name, args]);
        return { status: 200, body: "{}" };
      },
      listen: async () => () => {},
    });
    const headers = { "Content-Type": "application/json" };
    expect(await proxyPost("http://127.0.0.1:1/x", headers, { a: 1 })).toEqual({ status: 200, body: "{}" });
    expect(calls).toEqual([["ai_http_post", { payload: { url: "http://127.0.0.1:1/x", headers, body: { a: 1 } } }]]);
  });
});
