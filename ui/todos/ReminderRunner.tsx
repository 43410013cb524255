// Plans the reminders of the pet window from its store copy. Changes made in other windows
// arrive here through the storage sync, so this is the one window that notifies.
import { useEffect } from "react";
import { useAppStore } from "../state/store";
import type { AppStore, TodoItem } from "../state/types";
import { notify } from "./notify";
import { reminderScheduler, reminderTitle, type ReminderScheduler } from "./reminderScheduler";
import { dueTimeOf } from "./todoDue";

const dueEvent = "有待办到时间啦";
const dueExp = 2;

function catchUpBody(overdue: TodoItem[]): string {
  if (overdue.length === 1) return overdue[0].text;
  return `有 ${overdue.length} 个待办已到时间，先看看「${overdue[0].text}」？`;
}

function recordDue(store: AppStore, ids: string[]): void {
  // One write for them all: each write rewrites the whole state and makes every other window
  // read it again, and a start after a long absence can find hundreds overdue.
  store.markTodosNotified(ids);
  store.pushPetEvent(dueEvent);
  store.gainExp(dueExp);
}

// The to-dos whose catch-up notification is still out, each with the token of that catch-up.
// A re-plan meanwhile neither notifies them again nor drops them; one that plans a to-do anew
// (it was snoozed meanwhile) takes it over, and that plan decides.
const catchingUp = new Map<string, object>();

/**
 * Shows the catch-up and marks its to-dos only once the desktop has taken it (or the
 * permission was refused): a display that failed leaves them not notified, for the next
 * re-plan to catch up, instead of reading "已提醒" for a reminder nobody saw.
 */
function catchUp(read: () => AppStore, overdue: TodoItem[]): void {
  const token = {};
  const ids = overdue.map((t) => t.id);
  for (const id of ids) catchingUp.set(id, token);
  const ours = () => ids.filter((id) => catchingUp.get(id) === token);
  notify(reminderTitle, catchUpBody(overdue))
    .then(
      () => {
        const shown = ours();
        if (shown.length > 0) recordDue(read(), shown);
      },
      () => {},
    )
    .finally(() => {
      for (const id of ours()) catchingUp.delete(id);
    });
}

/**
 * One re-plan: every timer dropped, the to-dos that fell due unwatched caught up in one
 * notification, the future ones given a timer each. Reads the store as it is now, so a
 * second run over the same state finds them marked (or their notification still out) and
 * notifies nothing twice.
 */
export function replanReminders(read: () => AppStore, scheduler: ReminderScheduler): void {
  scheduler.cancelAll();
  const state = read();
  if (!state.settings.enableNotification) return;
  const overdue: TodoItem[] = [];
  const onFire = (id: string) => recordDue(read(), [id]);
  for (const t of state.todos) {
    const dueAt = dueTimeOf(t);
    if (t.done || dueAt === undefined || t.notifiedAt) continue;
    // The scheduler's own clock reading decides what is still ahead, so a to-do falling due
    // during the re-plan is either planned or caught up, never neither.
    scheduler.schedule({ id: t.id, text: t.text, dueAt, fired: false }, onFire);
    if (scheduler.timers.has(t.id)) {
      catchingUp.delete(t.id);
      continue;
    }
    // Its own timer's notification, or a catch-up holding it, is still out; that one marks it.
    if (!scheduler.isFiring(t.id) && !catchingUp.has(t.id)) overdue.push(t);
  }
  if (overdue.length > 0) catchUp(read, overdue);
}

/** Draws nothing; re-plans whenever the to-do list is replaced or notifications are switched. */
export function ReminderRunner() {
  const todos = useAppStore((s) => s.todos);
  const enabled = useAppStore((s) => s.settings.enableNotification);
  useEffect(() => {
    replanReminders(useAppStore.getState, reminderScheduler);
    return () => reminderScheduler.cancelAll();
  }, [todos, enabled]);
  return null;
}
