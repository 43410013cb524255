import type { ComponentType } from "react";

export type SettingsPageId = "basic" | "ai" | "agent" | "skills" | "mcp" | "memory" | "tools" | "data";

/** What the settings window hands every page. */
export interface SettingsPageProps {
  /** Shows the save button's tick, as a save does (the data page uses it after an import). */
  showSavedTick(): void;
}

export interface SettingsPageEntry {
  id: SettingsPageId;
  icon: string;
  label: string;
  Page: ComponentType<SettingsPageProps>;
}
