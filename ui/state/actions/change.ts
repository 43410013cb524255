import type { AppState } from "../types";

/** What one action lays over the state; null when it changes nothing (it still writes). */
export type Change = Partial<AppState> | null;
