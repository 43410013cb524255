// Reading what the user attaches to a message: images become a PendingImage, text files are
// read whole up to a size limit.
import type { PendingImage } from "../ai/types";

export type { PendingImage };

/** A text file waiting to go with the next message; `content` may be one of the failure texts. */
export interface TextFileAttachment {
  name: string;
  size: number;
  content: string;
}

export const textFileLimitBytes = 120 * 1024;
export const fileTooLargeText = "文件过大，当前仅支持读取 120KB 以内的文本文件。";
export const fileReadFailedPrefix = "读取文件失败：";

const base64DataUrl = /^data:([^;]+);base64,([\s\S]+)$/;

/** Anything that is not a Base64 data URL is kept as it is, as a PNG without data. */
export function parseDataUrl(dataUrl: string): PendingImage {
  const match = base64DataUrl.exec(dataUrl);
  if (!match) return { dataUrl, mimeType: "image/png", base64: "" };
  return { dataUrl, mimeType: match[1], base64: match[2] };
}

function read<T>(file: Blob, start: (reader: FileReader) => void): Promise<T> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as T);
    reader.onerror = () => reject(reader.error);
    start(reader);
  });
}

export function readAttachmentAsDataUrl(file: Blob): Promise<string> {
  return read<string>(file, (reader) => reader.readAsDataURL(file));
}

export function readAttachmentAsText(file: Blob): Promise<string> {
  return read<string>(file, (reader) => reader.readAsText(file));
}

/** The message of an error, or the error itself as text. */
export function errorMessage(error: unknown): string {
  if (typeof error === "object" && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return String(error);
}

/** A chosen non-image file as it goes with the next message; over the limit it is not read. */
export async function readTextAttachment(file: File): Promise<TextFileAttachment> {
  const base = { name: file.name, size: file.size };
  if (file.size > textFileLimitBytes) return { ...base, content: fileTooLargeText };
  try {
    return { ...base, content: await readAttachmentAsText(file) };
  } catch (error) {
    return { ...base, content: fileReadFailedPrefix + errorMessage(error) };
  }
}

export function formatBytes(size: number | undefined | null): string {
  if (!size) return "大小未知";
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KB`;
  return `${(size / 1024 / 1024).toFixed(1)} MB`;
}

/** Trimmed, without empty texts and repeats; the first occurrence keeps its place. */
export function uniqueTrimmed(texts: readonly string[]): string[] {
  const seen = new Set<string>();
  for (const text of texts) {
    const trimmed = text.trim();
    if (trimmed !== "") seen.add(trimmed);
  }
  return [...seen];
}
