// The one way any view talks to the desktop shell. The shell injects `__PEBBLO_SHELL__` at
// document start in every page of the app origin; in a plain browser it is absent, and then
// nothing is called and nothing is listened to.

/** What a native event handler receives. */
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

/** The object the shell injects: the program's commands and its event broadcast. */
export interface PebbloShell {
  /** Resolves with the JSON reply; rejects with the error text itself (a string). */
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<any>) => void): Promise<UnlistenFn>;
  /** A question ("confirm") or notice ("alert") in the desktop's own box; true for "确定". */
  ask?(kind: "confirm" | "alert", text: string): Promise<boolean>;
}

declare global {
  interface Window {
    __PEBBLO_SHELL__?: PebbloShell;
  }
}

function shell(): PebbloShell | undefined {
  return typeof window === "undefined" ? undefined : window.__PEBBLO_SHELL__;
}

export function isInApp(): boolean {
  return shell() !== undefined;
}

// Callers show or log what a failed call gives them, so every rejection is a plain text, the
// same kind the shell itself rejects with.
function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/**
 * Calls a program command ("finish_onboarding") or a built-in shell operation
 * ("window.start_dragging"). Outside the shell it rejects without calling anything; views
 * check `isInApp()` first when they have something better to do there.
 */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = shell();
  if (!bridge) return Promise.reject(`无法调用 ${name}：当前页面不在 Pebblo 桌面程序中运行`);
  try {
    return bridge.invoke(name, args).then(
      (reply) => reply as T,
      (reason: unknown) => Promise.reject(errorText(reason)),
    );
  } catch (reason) {
    return Promise.reject(errorText(reason));
  }
}

// The page's own window.confirm and window.alert stop the web process until they are
// answered, and all six pages share that process: a reminder due meanwhile in another window
// would wait for the answer. The shell's boxes answer through a promise instead. Outside the
// shell (a plain browser, tests with a fake bridge) the page's own boxes serve.

/** Asks the user; true for "确定". A box that is closed or cannot be shown is a "no". */
export function askToConfirm(question: string): Promise<boolean> {
  const ask = shell()?.ask;
  if (!ask) return Promise.resolve(window.confirm(question));
  return ask("confirm", question).then(
    (answer) => answer === true,
    () => false,
  );
}

/** Tells the user something; settles once the box is closed. */
export function showNotice(text: string): Promise<void> {
  const ask = shell()?.ask;
  if (!ask) {
    window.alert(text);
    return Promise.resolve();
  }
  return ask("alert", text).then(
    () => undefined,
    () => undefined,
  );
}

// A window's view arrives a moment after its page (its code loads on demand). What the program
// sends in that moment, a shortcut or tray choice right after the start, would reach no
// listener and be lost, so the entry script holds those events until the view has drawn, and
// the first listener of each name gets what was held for it. (What comes before the entry
// script runs, the page object itself keeps for that script.)
const EARLY_EVENTS = ["open-tab", "screenshot-trigger", "dialog-draft", "image-preview-open", "speech-message"];
// A view whose code never arrives never lets go: only the newest few of each name are kept.
const MAX_HELD_PER_NAME = 16;

interface EarlyHold {
  held: Map<string, ShellEvent[]>;
  listening: Map<string, number>;
  stops: Promise<UnlistenFn>[];
}

let early: EarlyHold | undefined;

/** Starts holding the events a view listens to at mount; until `releaseEarlyEvents`. */
export function holdEarlyEvents(): void {
  const bridge = shell();
  if (!bridge || early) return;
  const hold: EarlyHold = { held: new Map(), listening: new Map(), stops: [] };
  for (const name of EARLY_EVENTS) {
    const keep = (event: ShellEvent) => {
      if (early !== hold || (hold.listening.get(name) ?? 0) > 0) return;
      hold.held.set(name, [...(hold.held.get(name) ?? []), event].slice(-MAX_HELD_PER_NAME));
    };
    hold.stops.push(bridge.listen(name, keep).catch(() => () => {}));
  }
  early = hold;
}

/** The view has drawn: its listeners are there, and whatever no one took is dropped. */
export function releaseEarlyEvents(): void {
  const hold = early;
  if (!hold) return;
  early = undefined;
  for (const stop of hold.stops) void stop.then((unlisten) => unlisten());
}

// Taken at once, before the listener is added: the view may be released in the same moment.
function takeEarly(event: string): ShellEvent[] {
  if (!early) return [];
  early.listening.set(event, (early.listening.get(event) ?? 0) + 1);
  const held = early.held.get(event) ?? [];
  early.held.delete(event);
  return held;
}

function stopCounting(event: string): void {
  const count = early?.listening.get(event);
  if (count) early?.listening.set(event, count - 1);
}

/**
 * Listens for a native event. The returned function stops listening; calling it more than
 * once is harmless. Outside the shell nothing is listened to and the function does nothing.
 */
export async function listen<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<UnlistenFn> {
  const bridge = shell();
  if (!bridge) return () => {};
  const held = takeEarly(event);
  let unlisten: UnlistenFn;
  try {
    unlisten = await bridge.listen(event, handler);
  } catch (reason) {
    stopCounting(event);
    throw reason;
  }
  for (const heldEvent of held) {
    try {
      handler(heldEvent as ShellEvent<T>);
    } catch (error) {
      // As the shell does for a failing listener: reported, and the rest still arrive.
      setTimeout(() => {
        throw error;
      });
    }
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    stopCounting(event);
    unlisten();
  };
}

/**
 * Installs an in-page stand-in of the shell object (tests, or a page opened in a plain browser
 * that wants to act as if it ran in the program); `null` removes it again.
 */
export function setBridgeForTests(fake: PebbloShell | null): void {
  if (fake) window.__PEBBLO_SHELL__ = fake;
  else delete window.__PEBBLO_SHELL__;
}
