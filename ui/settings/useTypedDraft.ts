// A field whose stored value is normalised by the store (a base URL loses its trailing slashes,
// a model name its blanks) must not show that rule while it is typed into: the "/" of "http://"
// would vanish before the next key. The field keeps the typed text while it has the focus and
// every change still stores the normalised value; leaving the field shows what was stored.
import { useState } from "react";

export interface TypedDraft {
  value: string;
  onFocus(): void;
  onBlur(): void;
  onChange(e: { target: { value: string } }): void;
}

export function useTypedDraft(stored: string, store: (typed: string) => void): TypedDraft {
  const [typed, setTyped] = useState<string | null>(null);
  return {
    value: typed ?? stored,
    onFocus: () => setTyped(stored),
    onBlur: () => setTyped(null),
    onChange: (e) => {
      setTyped(e.target.value);
      store(e.target.value);
    },
  };
}
