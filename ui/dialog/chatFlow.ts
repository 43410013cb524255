// The texts a chat turn is made of: what is sent, what is stored, and what a stopped,
// failed or regenerated reply becomes.
import type { HistoryMessage } from "../ai/types";
import { newId } from "../state/values";
import type { ChatMessage, NewChatMessage } from "../state/types";
import { errorMessage, type PendingImage, type TextFileAttachment } from "./attachments";

export const imageOnlyText = "请帮我分析这张图片的内容";
export const fileOnlyText = "请阅读附件内容";
export const stoppedMark = "（已停止）";
const stoppedEmpty = "已停止生成";

export interface OutgoingTurn {
  /** What the AI or the tools get: the text and the whole file. */
  prompt: string;
  /** What the session keeps: the text, a marker for the file, the image. */
  message: NewChatMessage;
}

/** Null when there is nothing to send. `text` is the trimmed input. */
export function outgoingTurn(text: string, image: PendingImage | null, file: TextFileAttachment | null): OutgoingTurn | null {
  if (text === "" && !image && !file) return null;
  const base = text !== "" ? text : image ? imageOnlyText : fileOnlyText;
  const prompt = file ? `${base}\n\n[附加文件：${file.name}]\n${file.content}` : base;
  const content = file ? `${base}\n\n[已附加文件：${file.name}]` : base;
  const message: NewChatMessage = image
    ? { role: "user", content, attachments: [{ id: newId(), type: "image", name: "截图", dataUrl: image.dataUrl, mimeType: image.mimeType }] }
    : { role: "user", content };
  return { prompt, message };
}

/** A reply the user stopped keeps what had arrived. */
export function stoppedReply(partial: string): string {
  return `${partial === "" ? stoppedEmpty : partial}\n\n${stoppedMark}`;
}

/**
 * A reply that broke off keeps what was shown before the warning: the user was reading it,
 * and it is the only copy.
 */
export function failedReply(error: unknown, partial = ""): string {
  const warning = `⚠️ ${errorMessage(error)}`;
  return partial.trim() === "" ? warning : `${partial}\n\n${warning}`;
}

const attachmentMarkers = /\n\n(?:\[已附加图片\]|\[已附加文件：[^\]\n]+\])/g;

/** A stored user message as it is asked again: without the attachment markers. */
export function regenerationText(content: string): string {
  const text = content.replace(attachmentMarkers, "").trim();
  return text === "" ? content : text;
}

export interface Regeneration {
  text: string;
  /** The messages before the user message that the reply answered. */
  history: HistoryMessage[];
}

/** What to ask again for an assistant message; null when it cannot be regenerated. */
export function regenerationOf(messages: readonly ChatMessage[], messageId: string): Regeneration | null {
  const at = messages.findIndex((m) => m.id === messageId);
  if (at < 0 || messages[at].role !== "assistant") return null;
  for (let i = at - 1; i >= 0; i--) {
    if (messages[i].role === "user") return { text: regenerationText(messages[i].content), history: messages.slice(0, i) };
  }
  return null;
}
