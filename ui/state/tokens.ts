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

// Records are never changed in place (every action builds new ones), so a message's cost is
// kept by identity: the dialog's meter counts the session again with each change, and a session
// holding replies of 200,000 characters would otherwise be read whole each time one arrives.
const costs = new WeakMap<CostedMessage, number>();

export function messageCost(message: CostedMessage): number {
  let cost = costs.get(message);
  if (cost === undefined) {
    cost = 8 + estimateTokens(message.role) + estimateTokens(message.content);
    costs.set(message, cost);
  }
  return cost;
}
