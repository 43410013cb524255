// The texts of replies that went wrong after the server answered: a connection that ended
// before the stream's own end, data that is not what the API sends, a finished reply with no
// answer in it. The engine's own words ("Load failed", "JSON Parse error: …", "The string did
// not match the expected pattern.") say nothing to the user; the server's words are kept.
import { cutText } from "../state/textCut";
import { StreamFailure } from "./streamFailure";

export const cutOffText = "连接在回复结束前断开，回复不完整";
const quotedLimit = 200;

function quoted(text: string): string {
  const line = text.replace(/\s+/g, " ").trim();
  const cut = cutText(line, quotedLimit);
  return cut === line ? cut : `${cut}…`;
}

function reasonOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return "";
}

/** The connection ended, or broke, before the stream said it was finished. */
export function cutOff(cause?: unknown): StreamFailure {
  const reason = quoted(reasonOf(cause));
  return new StreamFailure(reason === "" ? cutOffText : `${cutOffText}（${reason}）`);
}

/** A piece of a stream, or a whole body, that is not the JSON the API sends. */
export function unreadable(label: string, data: string): StreamFailure {
  const shown = quoted(data);
  return new StreamFailure(shown === "" ? `${label} 返回了无法解析的内容` : `${label} 返回了无法解析的内容：${shown}`);
}

/** A reply that finished without any text; `detail` is the server's reason when it gave one. */
export function noAnswer(label: string, detail?: string): StreamFailure {
  const shown = quoted(detail ?? "");
  return new StreamFailure(shown === "" ? `${label} 没有返回回复内容` : `${label} 没有返回回复内容（${shown}）`);
}

/** A failure the server reported inside a reply that had begun, in its own words. */
export function reported(label: string, message: string): StreamFailure {
  return new StreamFailure(`${label} 请求失败：${message}`);
}

/** JSON.parse that fails with the texts above instead of the engine's. */
export function parsedOrUnreadable(label: string, data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    throw unreadable(label, data);
  }
}
