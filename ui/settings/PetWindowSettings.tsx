import { useEffect } from "react";
import { useAppStore } from "../state/store";
import { applyPetWindowSettingsOnce } from "./petWindow";

/** Mounted with the pet: gives the pet window the user's size and always-on-top choice once. */
export function PetWindowSettings() {
  useEffect(() => {
    void applyPetWindowSettingsOnce(useAppStore.getState().settings);
  }, []);
  return null;
}
