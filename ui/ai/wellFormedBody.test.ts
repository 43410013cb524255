// A memory stored with half a surrogate pair (before cuts kept pairs whole) must not break every
// request: the page sends U+FFFD in its place, and the shell never sees malformed text.
import { afterEach, describe, expect, it } from "vitest";
import type { PebbloShell } from "../app/bridge";
import type { MemoryItem } from "../state/types";
import { streamChatReply } from "./entry";
import { wrapUserInput } from "./systemPrompt";
import { collect, enterShell, leaveShell } from "./testing/harness";
import { settingsWith } from "./testing/settings";

afterEach(leaveShell);

const broken: MemoryItem = {
  id: "m1",
  kind: "fact",
  content: `喜欢${"\uD83D"}`,
  confidence: 0.9,
  createdAt: 1,
  updatedAt: 1,
};

/** A shell that answers every proxy call with one reply and keeps the JSON text of each payload. */
function recordingShell() {
  const sent: string[] = [];
  const reply = { status: 200, body: JSON.stringify({ choices: [{ message: { content: "好的" } }] }) };
  const shell: PebbloShell = {
    async listen() {
      return () => {};
    },
    async invoke(name, args) {
      sent.push(JSON.stringify((args as { payload: { body: unknown } }).payload.body));
      if (name === "ai_http_stream") throw new Error("不流式");
      return reply;
    },
  };
  return { shell, sent };
}

describe("a request body with a stored lone surrogate", () => {
  it.each([true, false])("goes out with U+FFFD in its place (streaming %s)", async (streamOutput) => {
    const fake = recordingShell();
    enterShell(fake.shell);
    const settings = settingsWith({ aiProvider: "custom", baseUrl: "http://127.0.0.1:9/v1", model: "m", streamOutput });
    const outcome = await collect(streamChatReply(wrapUserInput("你好", [broken]), [{ role: "user", content: "旧\uDE00" }], settings));
    expect(outcome).toEqual({ pieces: ["好的"], text: "好的" });
    expect(fake.sent.length).toBe(streamOutput ? 2 : 1);
    for (const text of fake.sent) {
      expect(text).not.toMatch(/\\ud[89ab]|\\udc|\\udd|\\ude|\\udf/i);
      expect(text).toContain("喜欢\uFFFD");
      expect(text).toContain("旧\uFFFD");
    }
  });
});
