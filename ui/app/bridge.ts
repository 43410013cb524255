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
  const unlisten = await bridge.listen(event, handler);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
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
