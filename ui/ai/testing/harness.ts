import { vi } from "vitest";
import { setBridgeForTests, type PebbloShell } from "../../app/bridge";
import type { RecordedRequest } from "../../tests/servers/scripted.mjs";

export interface Outcome {
  pieces: string[];
  text: string;
  error?: any;
}

/** Reads a reply to its end, keeping the pieces and the error that ended it, if any. */
export async function collect(pieces: AsyncIterable<string>): Promise<Outcome> {
  const seen: string[] = [];
  try {
    for await (const piece of pieces) seen.push(piece);
    return { pieces: seen, text: seen.join("") };
  } catch (error) {
    return { pieces: seen, text: seen.join(""), error };
  }
}

/** Runs the page as if inside the desktop shell, with the given stand-in for it. */
export function enterShell(fake: PebbloShell): void {
  vi.stubGlobal("window", {});
  setBridgeForTests(fake);
}

export function leaveShell(): void {
  if (typeof window !== "undefined") setBridgeForTests(null);
  vi.unstubAllGlobals();
}

const imageNote = "[用户附加了一张截图，但当前接口不支持图片格式时请基于文字继续回答。]";

function userContent(content: unknown, turn: string): string {
  if (Array.isArray(content)) return `parts:${content.map((part) => part.type).join("+")}`;
  const text = String(content);
  if (text === turn) return "text";
  if (text === `${turn}\n\n${imageNote}`) return "text+note";
  if (text.startsWith("系统设定：")) return "flat";
  if (text.includes("\n\n用户：")) return "plain";
  return `other:${text.slice(0, 20)}`;
}

/**
 * One line per request with what tells the ladder's shapes apart: the path, the roles, the
 * user turn's form, and whether sampling keys were sent.
 */
export function shapeOf(request: RecordedRequest, turn: string): string {
  const body = request.json ?? {};
  if (request.path.endsWith("/responses")) {
    if (typeof body.input === "string") return `${request.path} prompt${body.input.includes("截图") ? "+note" : ""}`;
    const last = body.input.at(-1);
    const form = Array.isArray(last.content) ? last.content.map((part: { type: string }) => part.type).join("+") : "text";
    return `${request.path} structured ${form}`;
  }
  const messages: Array<{ role: string; content: unknown }> = body.messages;
  const roles = messages.map((m) => m.role).join(",");
  const sampling = "max_tokens" in body || "temperature" in body ? "sampling" : "bare";
  return `${request.path} ${roles} ${userContent(messages.at(-1)?.content, turn)} ${sampling}`;
}
