import { describe, expect, it } from "vitest";
import { BodyCut, usablePieces, usableTextChars } from "./usableBody";

function cutWhole(body: string, maxChars: number, maxUnits?: number): string {
  const cut = new BodyCut(maxChars, maxUnits);
  return cut.push(body) + cut.end();
}

// The body in two pieces split at `at`, as the network may split it.
function cutSplit(body: string, at: number, maxChars: number, maxUnits?: number): string {
  const cut = new BodyCut(maxChars, maxUnits);
  return cut.push(body.slice(0, at)) + cut.push(body.slice(at)) + cut.end();
}

describe("BodyCut", () => {
  it.each([
    ["a short body is kept as it is", '{ "a": "abcd" }\n', '{ "a": "abcd" }\n'],
    ["a string at the limit is kept, a longer one cut", '{ "a": "abcd", "b" : ["abcdef", 12345678] }', '{ "a": "abcd", "b" : ["abcd", 12345678] }'],
    ["a key is a string too", '{"abcdefgh": null}', '{"abcd": null}'],
    ["Chinese and emoji count one character each", '["字字字字字", "😀😀😀😀😀"]', '["字字字字", "😀😀😀😀"]'],
    ["an escape is one character and is kept whole", String.raw`["\n\"\\\u5b57\u5b57"]`, String.raw`["\n\"\\\u5b57"]`],
    ["a surrogate pair of escapes is one character", String.raw`["a\ud83d\ude00bc\ud83d\ude00"]`, String.raw`["a\ud83d\ude00bc"]`],
    ["quotes inside a string do not end it", String.raw`["ab\"\"cdef", "x"]`, String.raw`["ab\"\"", "x"]`],
    ["a string cut is dropped up to its end, escapes and all", String.raw`["abcd\"ef\\", "gh"]`, String.raw`["abcd", "gh"]`],
    ["text that is no JSON keeps what is not quoted", "<html>字字字字字字</html>", "<html>字字字字字字</html>"],
    ["a stray quote takes no more than its line", 'say "abcdefgh\nnext "line', 'say "abcd\nnext "line'],
    ["a body that ends inside a string keeps what it kept", '["abcdefgh', '["abcd'],
    ["a body that ends inside an escape keeps its start", '["ab\\u00', '["ab\\u00'],
  ])("%s", (_name, body, usable) => {
    expect(cutWhole(body, 4)).toBe(usable);
    for (let at = 0; at <= body.length; at++) expect(cutSplit(body, at, 4), `split at ${at}`).toBe(usable);
  });

  it("keeps no more of a body than its bound, however it is split", () => {
    const body = `[${"1,".repeat(50)}1]`;
    expect(cutWhole(body, 4, 20)).toBe(body.slice(0, 20));
    for (let at = 0; at <= body.length; at++) expect(cutSplit(body, at, 4, 20)).toBe(body.slice(0, 20));
  });
});

describe("usablePieces", () => {
  const text = "这是一段很长的回答。".repeat(330_000);
  const body = new TextEncoder().encode(JSON.stringify({ choices: [{ message: { content: text } }], usage: { total_tokens: 1 } }));
  it.each([
    ["in the network's pieces", 1 << 16],
    ["in one piece", body.length],
  ])("gives a reply of millions of characters %s cut past the limit, in pieces, the rest as it was", async (_name, size) => {
    const source = new ReadableStream<Uint8Array>({
      start(controller) {
        for (let at = 0; at < body.length; at += size) controller.enqueue(body.subarray(at, at + size));
        controller.close();
      },
    });
    // A task queued as the reading starts runs before the reading ends: the other windows'
    // calls are answered between the pieces.
    let otherTask = false;
    setTimeout(() => (otherTask = true), 0);
    const parts: string[] = [];
    const reader = source.pipeThrough(usablePieces()).getReader();
    let sawOtherTask = false;
    for (let step = await reader.read(); !step.done; step = await reader.read()) {
      parts.push(step.value);
      sawOtherTask ||= otherTask;
    }
    expect(sawOtherTask).toBe(true);
    expect(parts.length).toBeGreaterThan(1);
    const usable = JSON.parse(parts.join("")) as { choices: [{ message: { content: string } }]; usage: unknown };
    expect(usable.choices[0].message.content).toBe(text.slice(0, usableTextChars));
    expect(usable.usage).toEqual({ total_tokens: 1 });
  });
});
