import { type CSSProperties, memo, type ReactNode, useMemo, useRef } from "react";
import { blockEnds, blockSize } from "./textBlocks";

// A finished block out of sight is neither laid out nor painted; it keeps the height it had
// when it was last seen, this one until then.
const blockStyle: CSSProperties = { contentVisibility: "auto", containIntrinsicSize: "auto 800px" };

const Block = memo(function Block({ text }: { text: string }) {
  return <div style={blockStyle}>{text}</div>;
});

/** True when the text is drawn in blocks, which take the whole width they are given. */
export function isLongText(text: string): boolean {
  return text.length > blockSize;
}

interface Blocks {
  ends: number[];
  pieces: string[];
}

/**
 * A text in a pre-wrapping bubble, drawn in blocks once it is long. It may grow at its end
 * between drawings (a streaming reply); the blocks found so far are kept and not drawn again.
 */
export function LongText({ text, after }: { text: string; after?: ReactNode }) {
  const known = useRef<Blocks>({ ends: [], pieces: [] });
  const blocks = useMemo(() => {
    const before = known.current;
    // The same text grown at its end keeps its blocks; its last block is checked as a sample.
    const last = before.pieces.at(-1) ?? "";
    const lastEnd = before.ends.at(-1) ?? 0;
    const keep = text.length >= lastEnd && text.startsWith(last, lastEnd - last.length);
    const ends = blockEnds(text, keep ? before.ends : []);
    const pieces = keep ? before.pieces.slice() : [];
    for (let i = pieces.length; i < ends.length; i++) pieces.push(text.slice(ends[i - 1] ?? 0, ends[i]));
    known.current = { ends, pieces };
    return known.current;
  }, [text]);
  if (blocks.ends.length === 0) {
    return (
      <>
        {text}
        {after}
      </>
    );
  }
  const tail = text.slice(blocks.ends.at(-1));
  return (
    <>
      {blocks.pieces.map((piece, i) => (
        <Block key={i} text={piece} />
      ))}
      {(tail !== "" || after !== undefined) && (
        <div>
          {tail}
          {after}
        </div>
      )}
    </>
  );
}
