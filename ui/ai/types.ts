import type { AppSettings, ChatMessage } from "../state/types";

// An image attached to one turn: the dialog's pending image.
export interface PendingImage {
  dataUrl: string;
  mimeType: string;
  base64: string;
}

export type HistoryMessage = Pick<ChatMessage, "role" | "content">;

// The six inputs every client takes; text is the user turn as the caller built it.
export interface ChatRequest {
  text: string;
  history: readonly HistoryMessage[];
  settings: AppSettings;
  onChunk?: (piece: string) => void;
  signal?: AbortSignal;
  image?: PendingImage;
}

export type TextPieces = AsyncGenerator<string, void, undefined>;
