// The longest reply the program keeps. Every window holds the whole store and rewrites it to web
// storage on each change, so one reply of millions of characters left no room for the rest and
// kept every window busy for seconds; a reply is cut here, shown and stored up to the cut.
import { cutText } from "../state/textCut";

export const replyLimit = 200_000;
export const replyCutNote = `\n\n（回复过长，只显示并保存了前 ${replyLimit.toLocaleString("en-US")} 个字符）`;

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

function codePoints(text: string): number {
  let pairs = 0;
  for (let i = 0; i < text.length; i++) if (isHigh(text.charCodeAt(i))) pairs++;
  return text.length - pairs;
}

/** A reply put together from its pieces; each piece costs in proportion to itself. */
export class ReplyText {
  text = "";
  /** The reply reached the limit: `text` ends with the note and takes no more pieces. */
  cut = false;
  private chars = 0;

  /** Adds a piece; false once the reply is full. */
  add(piece: string): boolean {
    if (this.cut) return false;
    this.text += piece;
    this.chars += codePoints(piece);
    if (this.chars <= replyLimit) return true;
    this.text = cutText(this.text, replyLimit) + replyCutNote;
    this.cut = true;
    return false;
  }
}
