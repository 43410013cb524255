// Test builds of the program give their pages a console channel for the end-to-end suites;
// only there does a window hand its store and key sync to them, so the suites can drive the
// settings save before its page exists. A product build has no such channel and exposes nothing.

interface WebKitChannels {
  webkit?: { messageHandlers?: Record<string, unknown> };
  __pebbloKeySync?: unknown;
}

/** Hands `api` to the end-to-end suites as `window[name]`, in test builds only. */
export function exposeForTests(name: string, api: unknown): void {
  if (typeof window === "undefined") return;
  const page = window as unknown as WebKitChannels & Record<string, unknown>;
  if (!page.webkit?.messageHandlers?.pebbloConsole) return;
  page[name] = api;
}

export function exposeKeySyncForTests(api: object): void {
  exposeForTests("__pebbloKeySync", api);
}
