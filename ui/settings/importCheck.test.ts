import { describe, expect, it } from "vitest";
import { importBackup } from "../state/actions/data";
import { initialState } from "../state/createStore";
import type { AppState } from "../state/types";
import { importImagesTooLarge, importRefusal, importTooDeep, importTooLarge, notStoredText } from "./importCheck";

const deep = (n: number) => JSON.parse("[".repeat(n) + "]".repeat(n)) as unknown;
const todo = { id: "t", text: "搬家", done: false, createdAt: 1 };

describe("an import that the store could not write", () => {
  it.each<[string, unknown]>([
    ["settings holding 200,000 nested lists", { settings: { nested: deep(200_000) }, todos: [todo] }],
    ["the pet's stats holding them", { petStats: { nested: deep(200_000) } }],
    ["the timer holding them", { pomodoro: { nested: deep(200_000) } }],
  ])("is refused for %s", (_name, document) => {
    expect(importRefusal(initialState(), document)).toBe(importTooDeep);
  });

  it.each<[string, unknown]>([
    ["an ordinary backup", { todos: [todo], settings: { nested: deep(50) } }],
    ["nesting the normalisers drop", { todos: [deep(200_000)], sessions: [{ messages: [deep(200_000)] }] }],
    ["a document that changes nothing", 7],
  ])("is not refused for %s", (_name, document) => {
    expect(importRefusal(initialState(), document)).toBeNull();
  });
});

describe("the text for an import that did not fit", () => {
  const imported = (document: unknown): AppState => ({ ...initialState(), ...importBackup(initialState(), document) });
  const image = (chars: number) => ({ type: "image", dataUrl: `data:image/png;base64,${"A".repeat(chars)}`, mimeType: "image/png" });

  it("says the data is too large for 100,000 sessions without images", () => {
    const sessions = Array.from({ length: 100_000 }, (_, i) => ({ id: `s${i}`, title: `会话 ${i}`, createdAt: 1, updatedAt: 1, messages: [] }));
    expect(notStoredText(imported({ sessions }))).toBe(importTooLarge);
  });

  it.each<[string, number, string]>([
    ["images are the bulk", 400_000, importImagesTooLarge],
    ["images are a small part", 20_000, importTooLarge],
  ])("names images when %s", (_name, chars, text) => {
    const messages = Array.from({ length: 2_000 }, (_, i) => ({ id: `m${i}`, role: "user", content: "文字".repeat(20), timestamp: 1 }));
    const sessions = [{ id: "s", title: "图", createdAt: 1, updatedAt: 1, messages: [...messages, { id: "p", role: "user", content: "看", timestamp: 2, attachments: [image(chars)] }] }];
    expect(notStoredText(imported({ sessions }))).toBe(text);
  });
});
