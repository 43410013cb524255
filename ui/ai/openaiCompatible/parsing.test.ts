import { describe, expect, it } from "vitest";
import { clipRawBody, contentRejected, endpointMissing, imageRejected } from "./classifiers";
import { parseReply } from "./reply";
import { ssePayloadTexts } from "./sseTexts";

describe("ssePayloadTexts", () => {
  it.each<[string, unknown, string[]]>([
    ["chat delta", { choices: [{ delta: { content: "你好" } }] }, ["你好"]],
    ["empty role-only delta", { choices: [{ delta: { role: "assistant", content: "" } }] }, [""]],
    ["delta parts", { choices: [{ delta: { content: [{ text: "a" }, { text: "" }, { type: "x" }, { text: "b" }] } }] }, ["a", "b"]],
    ["only the first choice", { choices: [{ delta: {} }, { delta: { content: "no" } }] }, []],
    ["whole message", { choices: [{ message: { content: "整段" } }] }, ["整段"]],
    ["responses delta", { type: "response.output_text.delta", delta: "片" }, ["片"]],
    ["text_delta type", { type: "content_block.TEXT_DELTA", delta: "t" }, ["t"]],
    ["other typed delta", { type: "response.reasoning.delta", delta: "想" }, []],
    ["output_text", { output_text: "全文" }, ["全文"]],
    ["output list", { output: [{ content: [{ text: "a" }, { text: "b" }] }, { content: [{ text: "c" }] }] }, ["abc"]],
    ["empty output list", { output: [{ content: [{ type: "x" }] }] }, []],
    ["completed event", { type: "response.completed", response: { output: [{ content: [{ text: "全文" }] }] } }, []],
    ["in order", { choices: [{ delta: { content: "1" }, message: { content: "2" } }], output_text: "3" }, ["1", "2", "3"]],
    ["null", null, []],
  ])("%s", (_, payload, expected) => {
    expect(ssePayloadTexts(JSON.stringify(payload))).toEqual(expected);
  });

  it("gives nothing for [DONE] and fails on a line that is not JSON", () => {
    expect(ssePayloadTexts("[DONE]")).toEqual([]);
    expect(ssePayloadTexts("")).toEqual([]);
    expect(() => ssePayloadTexts("{oops")).toThrow(SyntaxError);
  });
});

describe("parseReply", () => {
  it.each<[string, string, string]>([
    ["output_text first", JSON.stringify({ output_text: "a", choices: [{ message: { content: "b" } }] }), "a"],
    ["chat message", JSON.stringify({ choices: [{ message: { role: "assistant", content: "答" } }] }), "答"],
    ["responses output", JSON.stringify({ output: [{ content: [{ text: "x" }, { type: "refusal" }, { text: "y" }] }] }), "xy"],
    [
      "message parts fall through to output",
      JSON.stringify({ choices: [{ message: { content: [{ text: "no" }] } }], output: [{ content: [{ text: "o" }] }] }),
      "o",
    ],
    ["message parts without output", JSON.stringify({ choices: [{ message: { content: [{ text: "no" }] } }] }), ""],
    ["empty object", "{}", ""],
    ["null", "null", ""],
    ["number", "42", ""],
    ["text", '"hi"', ""],
  ])("%s", (_, body, expected) => {
    expect(parseReply(body)).toBe(expected);
  });

  it("throws on a body that is not JSON", () => {
    expect(() => parseReply("<html>bad gateway</html>")).toThrow(SyntaxError);
  });
});

describe("failure classifiers", () => {
  it.each<[string, boolean, boolean]>([
    // body, imageRejected, contentRejected
    ["Unsupported content type: image", true, true],
    ['{"error":"unknown field image_url"}', true, false],
    ["model has no Vision support", true, false],
    ["not multimodal", true, false],
    ["multi-modal input refused", true, false],
    ["content must be a string, not an array", true, false],
    ["Invalid message content", true, true],
    ["the content type text is wrong", false, true],
    ["invalid\ncontent", false, false],
    ["content\ntype", false, false],
    ["rate limit", false, false],
  ])("%j", (body, image, content) => {
    expect(imageRejected(body)).toBe(image);
    expect(contentRejected(body)).toBe(content);
  });

  it.each<[string, number, boolean]>([
    ["", 404, true],
    ["", 405, true],
    ["", 502, true],
    ["Not Found", 400, true],
    ["<h1>Bad Gateway</h1>", 500, true],
    ["", 400, false],
    ["", 500, false],
  ])("endpointMissing(%j, %i)", (body, status, expected) => {
    expect(endpointMissing(body, status)).toBe(expected);
  });

  it("collapses white space and clips to 500 characters", () => {
    expect(clipRawBody("a \n\t b\r\n\r\nc")).toBe("a b c");
    expect(clipRawBody("")).toBe("");
    expect(clipRawBody(`  ${"错".repeat(600)}`)).toBe(` ${"错".repeat(499)}`);
  });
});
