// A long text drawn as blocks of a few thousand characters. A block that is finished is not
// laid out again when the text grows behind it, and one that is scrolled out of sight is not
// laid out at all; as one text node, each piece of a streaming reply laid out the whole reply
// again. A block ends after a line break, where a break costs nothing to the look; a line with
// no break in it for many blocks' length is split at the edge of a grapheme.

import { graphemeStart } from "../state/textCut";

export const blockSize = 2000;
const longestLine = blockSize * 4;

/**
 * The ends of the finished blocks of `text`, going on from `ends`, the ends found when the text
 * was shorter (the text only grows at its end). Each call looks only at the text after the last
 * finished block, and at no more than a few blocks of it.
 */
export function blockEnds(text: string, ends: readonly number[] = []): number[] {
  const found = [...ends];
  let start = found.at(-1) ?? 0;
  while (text.length - start > blockSize) {
    const window = text.slice(start + blockSize - 1, start + longestLine);
    const lineEnd = window.indexOf("\n");
    if (lineEnd !== -1) {
      start += blockSize + lineEnd;
    } else if (text.length - start > longestLine) {
      const edge = graphemeStart(text, start + longestLine);
      start = edge > start ? edge : start + longestLine;
    } else {
      break;
    }
    found.push(start);
  }
  return found;
}
