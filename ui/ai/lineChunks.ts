// A service's streamed answer handed to a library in pieces that each end a line. A library that
// splits the stream into lines looks for the line's end again from its start each time a piece
// arrives, and copies what it holds with each piece: a line of megabytes (a body that is not the
// stream it should be, or a reply sent in one event) in the network's pieces of some kilobytes
// cost it seconds, in the web process that every window shares. Held back until a line ends, or
// until there is a megabyte of it, each line is looked through a few times at most; a piece
// that ends a line, as every piece of a well-formed stream soon does, passes on at once.

import { usablePieces, usableStreamPieces } from "./usableBody";

const LINE_END = 0x0a;
const CARRIAGE_RETURN = 0x0d;

export const heldAtMost = 1 << 20;

function joined(pieces: Uint8Array[], length: number): Uint8Array {
  if (pieces.length === 1) return pieces[0];
  const out = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

/** Passes the bytes on unchanged, in pieces that end a line or hold at least `least` bytes. */
export function linePieces(least = heldAtMost): TransformStream<Uint8Array, Uint8Array> {
  let held: Uint8Array[] = [];
  let length = 0;
  const release = (controller: TransformStreamDefaultController<Uint8Array>) => {
    if (length === 0) return;
    controller.enqueue(joined(held, length));
    held = [];
    length = 0;
  };
  return new TransformStream({
    transform(piece, controller) {
      held.push(piece);
      length += piece.length;
      if (length >= least || piece.includes(LINE_END) || piece.includes(CARRIAGE_RETURN)) release(controller);
    },
    flush: release,
  });
}

function isEventStream(response: Response): boolean {
  const media = response.headers.get("content-type")?.split(";")[0]?.trim().toLowerCase();
  return response.ok && media === "text/event-stream";
}

/**
 * `fetch` whose response bodies arrive through `linePieces`, as much of them as the page can use:
 * each text of an event stream cut (one event may carry a whole reply), and a body that is no
 * event stream (a whole reply, a refusal, a page of HTML), which the library reads whole and
 * parses in one go, bounded as well.
 */
export function lineFetch(inner: typeof fetch = (input, init) => fetch(input, init)): typeof fetch {
  return async (input, init) => {
    const response = await inner(input, init);
    if (!response.body) return response;
    const usable = isEventStream(response) ? usableStreamPieces() : usablePieces();
    const body = response.body.pipeThrough(usable).pipeThrough(new TextEncoderStream());
    return new Response(body.pipeThrough(linePieces()), {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
    });
  };
}
