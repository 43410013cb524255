import type { WebStorage } from "../storage";

export interface StorageEventLike {
  key: string;
  oldValue: string | null;
  newValue: string | null;
}

/**
 * One origin's web storage shared by several windows, as a browser keeps it:
 * a write of a changed value (or a removal) raises a storage event in every other window,
 * later, as a task; a write of the same value raises none.
 */
export class SharedStorage {
  readonly values = new Map<string, string>();
  readonly writes: { window: number; key: string; value: string }[] = [];
  private readonly listeners = new Map<number, (e: StorageEventLike) => void>();
  private pending = 0;
  private nextWindow = 0;
  /** Largest total of key and value lengths it holds, like a browser's quota. */
  quota = Infinity;
  /**
   * Takes writes without keeping them and tells no other window, as WebKit's storage does
   * while its data folder refuses them.
   */
  forgetsWrites = false;

  window(onEvent?: (e: StorageEventLike) => void): WebStorage {
    const id = this.nextWindow++;
    if (onEvent) this.listeners.set(id, onEvent);
    return {
      getItem: (key) => this.values.get(key) ?? null,
      setItem: (key, value) => this.set(id, key, String(value)),
      removeItem: (key) => this.remove(id, key),
    };
  }

  private used(except: string): number {
    let total = 0;
    for (const [k, v] of this.values) if (k !== except) total += k.length + v.length;
    return total;
  }

  private remove(from: number, key: string) {
    const oldValue = this.values.get(key) ?? null;
    this.values.delete(key);
    if (oldValue !== null) this.announce(from, { key, oldValue, newValue: null });
  }

  private announce(from: number, event: StorageEventLike) {
    for (const [id, listener] of this.listeners) {
      if (id === from) continue;
      this.pending++;
      setTimeout(() => {
        this.pending--;
        listener(event);
      }, 0);
    }
  }

  private set(from: number, key: string, value: string) {
    if (this.used(key) + key.length + value.length > this.quota) {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    }
    if (this.forgetsWrites) return;
    const oldValue = this.values.get(key) ?? null;
    this.values.set(key, value);
    this.writes.push({ window: from, key, value });
    if (oldValue === value) return;
    this.announce(from, { key, oldValue, newValue: value });
  }

  get eventsPending(): number {
    return this.pending;
  }
}

/** Resolves once no storage event is waiting to be delivered and every handler has run. */
export async function settle(storage: SharedStorage): Promise<void> {
  for (let i = 0; i < 100; i++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (storage.eventsPending === 0) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (storage.eventsPending === 0) return;
    }
  }
  throw new Error("storage events never settled");
}
