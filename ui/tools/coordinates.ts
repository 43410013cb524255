// Screen coordinates in a chat message ("把鼠标移到 100, 200", "点击 x=10 y=20"). A number
// written with a thousands separator ("10,000") is one number, never a pair: reading it as
// one would click somewhere the user never asked for.

export interface Point {
  x: number;
  y: number;
}

const labelledPair = /x\s*[=:：,， ]\s*(?<!\d)(-?\d+)(?!\d).*?y\s*[=:：,， ]\s*(?<!\d)(-?\d+)(?!\d)/dgiu;
const barePair = /(?:到|坐标|位置|点)?\s*([（(])?\s*(?<!\d)(-?\d{1,5})(?!\d)(\s*[,， ]\s*)(-?\d{1,5})(?!\d)\s*([）)])?/dgu;

/** The number ends where ",ddd" goes on: it is the head of a thousands number. */
function headOfThousands(text: string, end: number): boolean {
  return /^,\d{3}(?!\d)/u.test(text.slice(end));
}

/** The digits are the ",ddd" group of a thousands number. */
function tailOfThousands(text: string, start: number, digits: string): boolean {
  return /^\d{3}$/u.test(digits) && /\d,$/u.test(text.slice(0, start));
}

function* matchesOf(pattern: RegExp, text: string): Generator<RegExpExecArray> {
  pattern.lastIndex = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    yield m;
    // A refused match may overlap a good one further on.
    pattern.lastIndex = m.index + 1;
  }
}

function span(m: RegExpExecArray, group: number): [number, number] {
  return m.indices![group]!;
}

function labelled(text: string): [string, string] | undefined {
  for (const m of matchesOf(labelledPair, text)) {
    const single = (group: number) => {
      const [start, end] = span(m, group);
      return !headOfThousands(text, end) && !tailOfThousands(text, start, m[group]);
    };
    if (single(1) && single(2)) return [m[1], m[2]];
  }
  return undefined;
}

function bare(text: string): [string, string] | undefined {
  for (const m of matchesOf(barePair, text)) {
    const [, open, x, between, y, close] = m;
    // "100,200" is a hundred thousand and two hundred; only in brackets is it a pair.
    const joined = between === "," && /^\d{3}$/u.test(y);
    if (joined && !(open && close)) continue;
    if (tailOfThousands(text, span(m, 2)[0], x) || headOfThousands(text, span(m, 4)[1])) continue;
    return [x, y];
  }
  return undefined;
}

/**
 * The point a message names after one of the verbs, or nothing. The numbers are taken as
 * written: the command refuses a value it cannot use, and the user sees why.
 */
export function parseCoordinates(text: string, verbs: RegExp): Point | undefined {
  if (!verbs.test(text)) return undefined;
  const found = labelled(text) ?? bare(text);
  return found ? { x: Number(found[0]), y: Number(found[1]) } : undefined;
}
