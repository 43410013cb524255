// A README as GitHub hands it over (Base64 of UTF-8 Markdown), turned into a short plain-text
// excerpt for the chat.

/** Rejects invalid Base64; broken UTF-8 comes out as replacement characters. */
export function decodeBase64Utf8(text: string): string {
  const binary = atob(text.replace(/\s/gu, ""));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder("utf-8").decode(bytes);
}

/** The first level-one heading ("# Title"), or the empty text. */
export function markdownTitle(text: string): string {
  return /^#\s+(.+)$/mu.exec(text)?.[1].trim() ?? "";
}

export function stripMarkdown(text: string): string {
  return text
    .replace(/```[\s\S]*?```/gu, " ")
    .replace(/!\[[^\]]*\]\([^)]*\)/gu, " ")
    .replace(/\[([^\]]+)\]\([^)]*\)/gu, "$1")
    .replace(/[#>*_`~|-]/gu, " ")
    .replace(/\s+/gu, " ")
    .trim();
}
