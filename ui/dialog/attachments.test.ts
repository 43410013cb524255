// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  errorMessage,
  fileTooLargeText,
  formatBytes,
  parseDataUrl,
  readAttachmentAsDataUrl,
  readTextAttachment,
  uniqueTrimmed,
} from "./attachments";

describe("parseDataUrl", () => {
  it.each([
    ["data:image/jpeg;base64,/9j/4AAQ", { mimeType: "image/jpeg", base64: "/9j/4AAQ" }],
    ["data:image/png;base64,iVBORw0KGgo=", { mimeType: "image/png", base64: "iVBORw0KGgo=" }],
    // Not a Base64 data URL: kept as it is, a PNG without data.
    ["data:image/png;base64,", { mimeType: "image/png", base64: "" }],
    ["data:image/svg+xml,<svg/>", { mimeType: "image/png", base64: "" }],
    ["data:image/png;charset=utf-8;base64,AAAA", { mimeType: "image/png", base64: "" }],
    ["https://example.com/a.png", { mimeType: "image/png", base64: "" }],
    ["", { mimeType: "image/png", base64: "" }],
  ])("%j", (dataUrl, parts) => {
    expect(parseDataUrl(dataUrl)).toEqual({ dataUrl, ...parts });
  });
});

describe("formatBytes", () => {
  it.each<[number | undefined, string]>([
    [0, "大小未知"],
    [undefined, "大小未知"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [122_880, "120.0 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [5_500_000, "5.2 MB"],
  ])("%s bytes read %j", (size, text) => {
    expect(formatBytes(size)).toBe(text);
  });
});

describe("uniqueTrimmed", () => {
  it.each([
    [[" gpt-4o", "gpt-4o", "", "claude-haiku "], ["gpt-4o", "claude-haiku"]],
    [["b", "a", "b", "  ", "a"], ["b", "a"]],
    [[], []],
  ])("%j gives %j", (texts, expected) => {
    expect(uniqueTrimmed(texts)).toEqual(expected);
  });
});

describe("reading attachments", () => {
  it("reads an image as a data URL", async () => {
    const file = new File([new Uint8Array([137, 80, 78, 71])], "a.png", { type: "image/png" });
    expect(await readAttachmentAsDataUrl(file)).toBe("data:image/png;base64,iVBORw==");
  });

  it.each([
    [122_880, "x".repeat(122_880)],
    [122_881, fileTooLargeText],
  ])("a text file of %d bytes", async (size, content) => {
    const file = new File(["x".repeat(size)], "notes.txt", { type: "text/plain" });
    expect(await readTextAttachment(file)).toEqual({ name: "notes.txt", size, content });
  });

  it("reads the text as UTF-8", async () => {
    const file = new File(["第一行\n第二行"], "说明.md");
    expect((await readTextAttachment(file)).content).toBe("第一行\n第二行");
  });

  it.each<[unknown, string]>([
    [new Error("权限不足"), "权限不足"],
    [new DOMException("A requested file could not be read", "NotReadableError"), "A requested file could not be read"],
    ["磁盘已满", "磁盘已满"],
    [null, "null"],
  ])("error text of %s", (error, text) => {
    expect(errorMessage(error)).toBe(text);
  });
});
