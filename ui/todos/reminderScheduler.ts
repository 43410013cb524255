// One timer per to-do that shows its reminder when the wall clock reaches the due time.
import { notify } from "./notify";

export const reminderTitle = "Pebblo提醒 🔔";

/** What `schedule` needs of a to-do. */
export interface ReminderJob {
  id: string;
  /** The notification body. */
  text: string;
  dueAt: number;
  /** A fired job is never scheduled. */
  fired: boolean;
}

// A web timer takes at most 2^31 - 1 ms, and a single long timer drifts from the wall clock
// across a suspend or a clock change. Short links that each re-read the clock fire on time in
// both cases, and a throttled hidden page delays only the last link.
const longestLink = 60_000;

type Timer = ReturnType<typeof setTimeout>;

export class ReminderScheduler {
  /** The pending timer of each to-do; a firing job keeps its last handle here until it ends. */
  readonly timers = new Map<string, Timer>();
  // Jobs whose notification has been handed out but not yet answered, each with its own token
  // so that a newer schedule of the same id can tell the old firing apart.
  private readonly firing = new Map<string, object>();

  schedule(job: ReminderJob, onFire: (id: string) => void): void {
    this.cancel(job.id);
    if (job.fired || job.dueAt - Date.now() <= 0) return;
    this.firing.delete(job.id);
    const link = () => {
      const left = job.dueAt - Date.now();
      if (left > 0) {
        this.timers.set(job.id, setTimeout(link, Math.min(left, longestLink)));
        return;
      }
      void this.fire(job, onFire);
    };
    link();
  }

  cancel(id: string): void {
    const timer = this.timers.get(id);
    if (timer === undefined) return;
    clearTimeout(timer);
    this.timers.delete(id);
  }

  cancelAll(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
  }

  /** True while the to-do's notification is out and its onFire has not run yet. */
  isFiring(id: string): boolean {
    return this.firing.has(id);
  }

  private async fire(job: ReminderJob, onFire: (id: string) => void): Promise<void> {
    const token = {};
    const handle = this.timers.get(job.id);
    this.firing.set(job.id, token);
    try {
      await notify(reminderTitle, job.text);
    } catch {
      // Not reported: the entry stays, and the next re-plan finds the to-do overdue and
      // catches it up.
      if (this.firing.get(job.id) === token) this.firing.delete(job.id);
      return;
    }
    // A re-plan while the notification was out may have scheduled the to-do anew (it was
    // snoozed meanwhile); that newer plan decides, and this firing records nothing.
    if (this.firing.get(job.id) !== token) return;
    this.firing.delete(job.id);
    onFire(job.id);
    if (this.timers.get(job.id) === handle) this.timers.delete(job.id);
  }
}

/** This window's scheduler; only the pet window's runner gives it timers. */
export const reminderScheduler = new ReminderScheduler();
