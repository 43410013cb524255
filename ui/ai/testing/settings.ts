import { copyDefaultSettings } from "../../state/factories";
import type { AppSettings } from "../../state/types";

/** Fresh default settings with some fields replaced, as the tests' requests need them. */
export function settingsWith(partial: Partial<AppSettings>): AppSettings {
  return { ...copyDefaultSettings(), ...partial };
}
