// Placeholder for the reminder scheduler of the pet window; it draws nothing.
export function ReminderRunner() {
  return null;
}
