import { describe, expect, it } from "vitest";
import { ReplyText, replyCutNote, replyLimit } from "./replyLimit";

function joined(pieces: string[]): { text: string; cut: boolean; taken: number } {
  const reply = new ReplyText();
  let taken = 0;
  for (const piece of pieces) {
    taken++;
    if (!reply.add(piece)) break;
  }
  return { text: reply.text, cut: reply.cut, taken };
}

describe("ReplyText", () => {
  const emoji = "😀";
  it.each<[string, string[], string, number]>([
    ["a reply at the limit is whole", ["a".repeat(replyLimit - 1), "b"], "a".repeat(replyLimit - 1) + "b", 2],
    ["one character more is cut, with the note", ["a".repeat(replyLimit), "bc", "d"], "a".repeat(replyLimit) + replyCutNote, 2],
    ["emoji count as one character each", [emoji.repeat(replyLimit / 2), emoji.repeat(replyLimit / 2 + 1)], emoji.repeat(replyLimit) + replyCutNote, 2],
    ["a whole reply in one piece is cut at once", ["字".repeat(replyLimit * 3)], "字".repeat(replyLimit) + replyCutNote, 1],
  ])("%s", (_, pieces, text, taken) => {
    const reply = joined(pieces);
    expect(reply.text).toBe(text);
    expect(reply.cut).toBe(text.endsWith(replyCutNote));
    expect(reply.taken).toBe(taken);
  });
});
