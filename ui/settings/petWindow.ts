// The two settings that act on the pet window itself. The store keeps them as the pages set
// them; the window takes them only when they are applied, on save and once at start.
import { invoke, isInApp } from "../app/bridge";
import type { AppSettings } from "../state/types";

/**
 * The size argument for `resize_pet`: a whole number held to what the command accepts, so an
 * imported 105.5 or 1e12 gives the window the command's own clamp would, instead of a refusal.
 */
export function petSizeArgument(petSize: unknown): number {
  const size = Number(petSize);
  if (Number.isNaN(size)) return 0;
  return Math.min(1000, Math.max(0, Math.round(size)));
}

export function applyAlwaysOnTop(settings: AppSettings): Promise<unknown> {
  return invoke("set_always_on_top", { onTop: settings.alwaysOnTop !== false });
}

export function applyPetSize(settings: AppSettings): Promise<unknown> {
  return invoke("resize_pet", { size: petSizeArgument(settings.petSize) });
}

let appliedAtStart = false;

/**
 * The pet window starts with the flags of its window definition; the user's choices are laid
 * over them once, the first time the pet is shown in this page. Later changes wait for a save.
 */
export async function applyPetWindowSettingsOnce(settings: AppSettings): Promise<void> {
  if (appliedAtStart || !isInApp()) return;
  appliedAtStart = true;
  try {
    await applyAlwaysOnTop(settings);
  } catch (error) {
    console.error("set_always_on_top 失败:", error);
  }
  try {
    await applyPetSize(settings);
  } catch (error) {
    console.error("resize_pet 失败:", error);
  }
}

/** Lets a test start from a fresh page. */
export function resetPetWindowSettingsForTests(): void {
  appliedAtStart = false;
}
