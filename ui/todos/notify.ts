// Desktop notifications for reminders and the end of a pomodoro phase, through the page's
// standard Notification object. The shell grants the app origin in advance and answers the
// permission query itself, so a page whose permission still reads "default" asks the shell
// rather than the user.
import { invoke, isInApp, listen } from "../app/bridge";
import { newId } from "../state/values";

const permissionQuery = "notification.is_permission_granted";
// The shell hands each notification to the desktop's notification service itself and tells
// the page how that went, by the notification's tag: the page's Notification object learns
// nothing of a service that refused it or is not there at all.
const outcomeEvent = "notification-result";
// A desktop service that takes the notification but never answers (one that hangs, or an
// answer lost with the page's event) must not leave the reminders it carries waiting for good.
const outcomeTimeoutMs = 10_000;
const noAnswer = "通知未能显示：桌面 10 秒内没有回应";

interface NotificationOutcome {
  tag: string;
  error: string | null;
}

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
 * reports nothing. A failed permission query or display rejects with its error; in the
 * program it completes once the desktop has taken the notification.
 */
export async function notify(title: string, body: string): Promise<void> {
  if (!(await ensureNotificationPermission())) return;
  const api = notificationApi();
  if (!api) return;
  if (!isInApp()) {
    new api(title, { body });
    return;
  }
  const tag = `pebblo-${newId()}`;
  let settle: (error: string | null) => void = () => {};
  const outcome = new Promise<string | null>((resolve) => (settle = resolve));
  const unlisten = await listen<NotificationOutcome>(outcomeEvent, ({ payload }) => {
    if (payload?.tag === tag) settle(typeof payload.error === "string" ? payload.error : null);
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const shown = new api(title, { body, tag });
    // Refused by the web view itself, it never reaches the shell, whose answer would not come.
    shown.onerror = () => settle("通知未能显示");
    timer = setTimeout(() => settle(noAnswer), outcomeTimeoutMs);
    const error = await outcome;
    if (error !== null) throw new Error(error);
  } finally {
    clearTimeout(timer);
    unlisten();
  }
}
