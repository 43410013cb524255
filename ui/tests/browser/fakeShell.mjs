// A stand-in of the desktop shell for page tests, installed before the app's script runs. It
// records every call in order; a reply can be given, a call can be made to fail, or held until
// the test releases it. It also opens the store hook that the program's test build offers, so
// a test can change the store the way another page of the window would.

/** Runs in the page: `setup` = { replies, rejects, held } keyed by command name. */
function installShell(setup) {
  const handlers = new Map();
  const calls = [];
  let waiting = [];
  const replies = setup.replies ?? {};
  const rejects = setup.rejects ?? {};
  const held = new Set(setup.held ?? []);
  const emit = (event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
  };
  window.webkit = { messageHandlers: { pebbloConsole: { postMessage() {} } } };
  window.__shell = {
    calls,
    emit,
    /** Lets held calls of `name` go on: answered with `reply`, or failed with `error`. */
    release(name, outcome = {}) {
      held.delete(name);
      const ready = waiting.filter((w) => w.name === name);
      waiting = waiting.filter((w) => w.name !== name);
      for (const call of ready) {
        if ("error" in outcome) call.reject(outcome.error);
        else call.resolve("reply" in outcome ? outcome.reply : replies[name] ?? null);
      }
    },
    hold(name) {
      held.add(name);
    },
    setReply(name, reply) {
      replies[name] = reply;
      delete rejects[name];
    },
    setReject(name, error) {
      rejects[name] = error;
    },
    listening: (event) => handlers.get(event)?.size ?? 0,
  };
  window.__PEBBLO_SHELL__ = {
    invoke(name, args) {
      // The storage notice looks at the data folder in the background, after writes; that is
      // no call of the page under test, and a passing folder answers null.
      if (name === "check_data_folder") return Promise.resolve({ notice: null, problem: null });
      calls.push({ name, args });
      if (held.has(name)) return new Promise((resolve, reject) => waiting.push({ name, resolve, reject }));
      if (name in rejects) return Promise.reject(rejects[name]);
      if (name === "emit_store_updated") emit("store-updated", null);
      return Promise.resolve(replies[name] ?? null);
    },
    async listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      return () => handlers.get(event)?.delete(handler);
    },
  };
}

function seedStorage([blob, fresh]) {
  if (fresh || !localStorage.getItem("pebblo-store")) localStorage.setItem("pebblo-store", blob);
}

/**
 * Opens `hash` on `page` with a stored state (settings laid over an older version's, so the
 * migration fills in the rest) and, unless `shell` is false, the stand-in shell. Pages of one
 * test share their storage: a later page finds the first one's state unless it is `fresh`.
 */
export async function openWithShell(page, url, hash, { settings = {}, state = {}, shell = {}, fresh = false } = {}) {
  const blob = JSON.stringify({ version: 5, state: { ...state, settings: { onboardingDone: true, ...settings } } });
  if (shell !== false) await page.addInitScript(installShell, shell);
  await page.addInitScript(seedStorage, [blob, fresh]);
  await page.goto(url(hash));
}

export const shellCalls = (page) => page.evaluate(() => window.__shell.calls);
export const clearCalls = (page) => page.evaluate(() => window.__shell.calls.splice(0));
export const storedState = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("pebblo-store")).state);
export const storedSettings = async (page) => (await storedState(page)).settings;
