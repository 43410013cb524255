// The size the speech bubble asks for: wider for longer texts, taller for more rows. Lengths
// are UTF-16 code units, as everywhere in the page.

export interface SpeechExchange {
  id: string;
  prompt: string;
  reply: string;
  pending: boolean;
}

export interface Size {
  width: number;
  height: number;
}

const rowHeight = 18;
const maxHeight = 330;

function charsPerRow(width: number, inset: number, least: number): number {
  return Math.max(least, Math.floor((width - inset) / 12));
}

function rows(length: number, perRow: number): number {
  return Math.max(1, Math.ceil(length / perRow));
}

/** In CSS pixels; the native side clamps the window to its own limits. */
export function speechWindowSize(line: string, exchanges: readonly SpeechExchange[], busy: boolean): Size {
  const r = line.trim().length;
  const total = exchanges.reduce((sum, e) => sum + e.prompt.length + e.reply.length, 0);
  const last = exchanges.length > 0 ? exchanges[exchanges.length - 1].reply.trim().length : 0;
  const talking = exchanges.length > 0 || busy;
  const a = Math.max(r, last, total / Math.max(1, exchanges.length));
  const width = a > 72 ? 340 : a > 34 ? 300 : 250;

  const lineRows = rows(r, charsPerRow(width, 92, 14));
  let exchangeRows = 0;
  if (talking) {
    const promptChars = charsPerRow(width, 78, 16);
    const replyChars = charsPerRow(width, 52, 18);
    for (const e of exchanges) {
      exchangeRows += rows(e.prompt.length, promptChars) + rows(Math.max(e.reply.length, e.pending ? 4 : 0), replyChars);
    }
  }
  const content = 72 + rowHeight * lineRows + rowHeight * exchangeRows + (talking ? 24 : 0);
  return { width, height: Math.min(maxHeight, Math.max(talking ? 190 : 124, content)) };
}

/** The window's size in the physical pixels the native side works in. */
export function physicalSize(size: Size, devicePixelRatio: number): Size {
  const scale = devicePixelRatio > 0 ? devicePixelRatio : 1;
  return { width: Math.round(size.width * scale), height: Math.round(size.height * scale) };
}
