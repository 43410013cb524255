import type { ChatMessage } from "../state/types";

// An image attached to one turn: the dialog's pending image.
export interface PendingImage {
  dataUrl: string;
  mimeType: string;
  base64: string;
}

export type HistoryMessage = Pick<ChatMessage, "role" | "content">;

export type TextPieces = AsyncGenerator<string, void, undefined>;
