// Bodies of millions of characters that the page reads itself (Gemini, and Claude through its
// library), whole or as one event of a stream: the page parses no more of one than it can use,
// and shows what it did before.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../state/types";
import { anthropicMessage, anthropicStream, failure, geminiReply, geminiStream } from "../tests/servers/replies.mjs";
import { completeOnce, streamChatReply } from "./entry";
import { lineFetch } from "./lineChunks";
import { useClaudeServer } from "./testing/claudeServer";
import { collect } from "./testing/harness";
import { settingsWith } from "./testing/settings";
import { usableBodyUnits, usableTextChars } from "./usableBody";

const huge = "这是一段很长的回答，用来测量整段回复的代价。\n".repeat(150_000);
const kept = huge.slice(0, usableTextChars);

const server = useClaudeServer();

let longestParsed = 0;
beforeEach(() => {
  server.reset();
  longestParsed = 0;
  const parse = JSON.parse;
  vi.spyOn(JSON, "parse").mockImplementation((text: string, reviver?: Parameters<typeof JSON.parse>[1]) => {
    longestParsed = Math.max(longestParsed, String(text).length);
    return parse(text, reviver);
  });
});
afterEach(() => vi.restoreAllMocks());

function style(partial: Partial<AppSettings>): AppSettings {
  return settingsWith({ apiKey: "k", maxTokens: 8192, temperature: 0.4, customSkills: [], ...partial });
}
const gemini = (streamOutput = false) => style({ aiProvider: "gemini", baseUrl: `${server.url}/v1beta`, model: "g", streamOutput });
const claude = () => style({ aiProvider: "anthropic", model: "c" });

describe("a whole body of millions of characters", () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    [
      "Gemini's reply comes cut past the reply's limit",
      async () => {
        server.enqueue(geminiReply([huge]));
        return (await collect(streamChatReply("问", [], gemini()))).text;
      },
      kept,
    ],
    [
      "Gemini's refusal keeps the server's words",
      async () => {
        server.enqueue(failure(500, { error: { message: `坏了${huge}` } }));
        const { error } = await collect(streamChatReply("问", [], gemini()));
        return (error as Error).message.slice(0, 24);
      },
      expect.stringContaining("坏了"),
    ],
    [
      "Claude's one-shot reply comes cut past the reply's limit",
      async () => {
        server.enqueue(anthropicMessage([{ type: "text", text: huge }]));
        return completeOnce("问", claude());
      },
      kept,
    ],
    [
      "Claude's stream answered with a whole reply fails in Chinese",
      async () => {
        server.enqueue(anthropicMessage([{ type: "text", text: huge }]));
        return (await collect(streamChatReply("问", [], claude()))).error?.message;
      },
      "Claude 没有返回回复内容",
    ],
  ])("%s, and no more of it is parsed than the page can use", async (_name, run, expected) => {
    expect(await run()).toEqual(expected);
    expect(longestParsed).toBeLessThanOrEqual(usableBodyUnits);
  });

  it.each([
    ["Gemini's", geminiStream([huge]), () => gemini(true)],
    ["Claude's", anthropicStream([huge]), claude],
  ])("%s stream of it in one event comes cut past the reply's limit, and no more of it is parsed than the page can use", async (_name, script, settings) => {
    server.enqueue(script);
    const outcome = await collect(streamChatReply("问", [], settings()));
    expect(outcome.error).toBeUndefined();
    expect(outcome.text).toBe(kept);
    expect(longestParsed).toBeLessThanOrEqual(usableBodyUnits);
  });

  it.each([
    ["a whole reply comes cut", "application/json", JSON.stringify({ content: [{ type: "text", text: huge }] }), JSON.stringify({ content: [{ type: "text", text: kept }] })],
    ["an event of a stream comes cut", "text/event-stream; charset=utf-8", `data: ${JSON.stringify({ text: huge })}\n\n`, `data: ${JSON.stringify({ text: kept })}\n\n`],
    ["a stream of small events passes as it is", "text/event-stream", "event: a\ndata: {\"t\":\"字\\n\"}\n\n".repeat(3), "event: a\ndata: {\"t\":\"字\\n\"}\n\n".repeat(3)],
  ])("reaching the Claude library, %s", async (_name, type, body, reached) => {
    const answer = () => Promise.resolve(new Response(body, { headers: { "content-type": type } }));
    expect(await (await lineFetch(answer)("x")).text()).toBe(reached);
  });
});
