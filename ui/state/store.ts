import { create } from "zustand";

export interface MinimalSettings {
  onboardingDone: boolean;
  [key: string]: unknown;
}

export interface StoreShape {
  settings: MinimalSettings;
  updateSettings: (partial: Partial<MinimalSettings>) => void;
}

export const useStore = create<StoreShape>()((set) => ({
  settings: { onboardingDone: false },
  updateSettings: (partial) => set((s) => ({ settings: { ...s.settings, ...partial } })),
}));
