// The reply on its way, for the one bubble that shows it. Pieces come far more often than a
// window can draw; the bubble is told of the newest text at most once per interval, and the
// dialog around it is not drawn again for each piece at all.

export interface TextSource {
  get(): string;
  subscribe(listener: () => void): () => void;
}

/** A text that never changes, for a list drawn without a reply on its way. */
export function fixedText(text: string): TextSource {
  return { get: () => text, subscribe: () => () => {} };
}

export const liveTextInterval = 50;

export class LiveText implements TextSource {
  private latest = "";
  private shown = "";
  private pending: ReturnType<typeof setTimeout> | undefined;
  private lastShownAt = -Infinity;
  private readonly listeners = new Set<() => void>();

  get = (): string => this.shown;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The text so far; shown within one interval. */
  set(text: string): void {
    this.latest = text;
    if (this.pending !== undefined) return;
    // The first piece after a pause is shown at once: a short reply that ends right after it
    // is seen before it is stored. Pieces that follow within the interval wait for its end.
    const wait = this.lastShownAt + liveTextInterval - Date.now();
    if (wait <= 0) this.flush();
    else this.pending = setTimeout(this.flush, wait);
  }

  /** Shows the newest text now. */
  flush = (): void => {
    if (this.pending !== undefined) clearTimeout(this.pending);
    this.pending = undefined;
    this.lastShownAt = Date.now();
    if (this.shown === this.latest) return;
    this.shown = this.latest;
    for (const listener of this.listeners) listener();
  };
}
