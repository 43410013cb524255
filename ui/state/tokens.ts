// A rough, provider-neutral token estimate: CJK ideographs cost about one
// token each (a little more), everything else about a quarter of a token.

const cjkFirst = 0x3400;
const cjkLast = 0x9fff;

export function estimateTokens(text: string): number {
  const normal = text.replace(/\s+/g, " ").trim();
  if (normal === "") return 0;
  let cjk = 0;
  for (let i = 0; i < normal.length; i++) {
    const unit = normal.charCodeAt(i);
    if (unit >= cjkFirst && unit <= cjkLast) cjk++;
  }
  const other = normal.length - cjk;
  // Keep the floating-point product: 50 ideographs land just above 55.
  return Math.ceil(cjk * 1.1 + other / 4);
}

export interface CostedMessage {
  role: string;
  content: string;
}

export function messageCost(message: CostedMessage): number {
  return 8 + estimateTokens(message.role) + estimateTokens(message.content);
}
