import { describe, expect, it } from "vitest";
import { linePieces } from "./lineChunks";

const bytes = (text: string) => new TextEncoder().encode(text);
const text = (piece: Uint8Array) => new TextDecoder().decode(piece);

async function through(pieces: string[], least: number): Promise<string[]> {
  const out: string[] = [];
  const source = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const piece of pieces) controller.enqueue(bytes(piece));
      controller.close();
    },
  });
  const reader = source.pipeThrough(linePieces(least)).getReader();
  for (let next = await reader.read(); !next.done; next = await reader.read()) out.push(text(next.value));
  return out;
}

describe("linePieces", () => {
  it.each([
    ["a well-formed stream passes piece by piece", ["data: 1\n\n", "data: 2\n\n"], 8, ["data: 1\n\n", "data: 2\n\n"]],
    ["a line cut across pieces is held until it ends", ["da", "ta: 1", "\n\ndata: 2\n\n"], 64, ["data: 1\n\ndata: 2\n\n"]],
    ["a carriage return ends a line too", ["data: 1\r", "\r"], 64, ["data: 1\r", "\r"]],
    ["a long line passes once enough of it is held", ["aaaa", "aaaa", "aaaa", "a", "a\n"], 8, ["aaaaaaaa", "aaaaaa\n"]],
    ["what is held at the end passes on", ["no line end"], 64, ["no line end"]],
  ])("%s", async (_name, pieces, least, expected) => {
    expect(await through(pieces, least)).toEqual(expected);
  });

  it("keeps a character whose bytes are split between pieces", async () => {
    const whole = bytes("回复");
    const source = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(whole.subarray(0, 2));
        controller.enqueue(whole.subarray(2));
        controller.close();
      },
    });
    const reader = source.pipeThrough(linePieces(1 << 20)).getReader();
    const first = await reader.read();
    expect(text(first.value!)).toBe("回复");
    expect((await reader.read()).done).toBe(true);
  });
});
