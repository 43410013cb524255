import { PetView } from "../pet/PetView";
import { PetWindowSettings } from "../settings/PetWindowSettings";
import { ReminderRunner } from "../todos/ReminderRunner";
import { ViewErrorBoundary } from "./ViewErrorBoundary";

/**
 * What the pet window runs once the onboarding is done: its settings, the reminders and the pet.
 * The pet has a boundary of its own: a pet that cannot be drawn must not stop the reminders.
 */
export function PetWindow() {
  return (
    <>
      <PetWindowSettings />
      <ReminderRunner />
      <ViewErrorBoundary>
        <PetView />
      </ViewErrorBoundary>
    </>
  );
}
