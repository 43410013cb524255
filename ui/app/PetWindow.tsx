import { PetView } from "../pet/PetView";
import { PetWindowSettings } from "../settings/PetWindowSettings";
import { ReminderRunner } from "../todos/ReminderRunner";

/** What the pet window runs once the onboarding is done: its settings, the reminders and the pet. */
export function PetWindow() {
  return (
    <>
      <PetWindowSettings />
      <ReminderRunner />
      <PetView />
    </>
  );
}
