// Desktop notifications for reminders and the end of a pomodoro phase, through the page's
// standard Notification object. The shell grants the app origin in advance and answers the
// permission query itself, so a page whose permission still reads "default" asks the shell
// rather than the user.
import { invoke, isInApp } from "../app/bridge";

const permissionQuery = "notification.is_permission_granted";

function notificationApi(): typeof Notification | undefined {
  return typeof Notification === "undefined" ? undefined : Notification;
}

async function shellAllows(): Promise<boolean> {
  // Outside the program there is no shell to ask; the page's own request decides.
  if (!isInApp()) return false;
  return (await invoke<boolean>(permissionQuery)) === true;
}

/** True when desktop notifications may be shown. */
export async function ensureNotificationPermission(): Promise<boolean> {
  const api = notificationApi();
  if (!api) return false;
  const permission = api.permission;
  let allowed = permission === "default" ? await shellAllows() : permission === "granted";
  if (!allowed) allowed = (await api.requestPermission()) === "granted";
  return allowed;
}

/**
 * Shows one notification with exactly this title and body when allowed; a refusal shows and
 * reports nothing. A failed permission query or display rejects with its error.
 */
export async function notify(title: string, body: string): Promise<void> {
  if (!(await ensureNotificationPermission())) return;
  const api = notificationApi();
  if (api) new api(title, { body });
}
