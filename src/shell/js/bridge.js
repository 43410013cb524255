// Injected at document start into the top frame of every page of the app origin. Defines the
// one object through which the page reaches the program: invoke(name, args),
// listen(event, handler) and ask(kind, text). Each call travels as one JSON string, because a
// structured value that cannot be cloned would leave WebKit's reply promise unsettled forever.
(() => {
  "use strict";
  if (window.top !== window || window.__PEBBLO_SHELL__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pebblo;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;

  const textOf = (reason) => {
    if (typeof reason === "string") return reason;
    if (reason && typeof reason.message === "string") return reason.message;
    return String(reason);
  };

  function invoke(name, args) {
    let message;
    try {
      message = stringify({ name: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(textOf(e));
    }
    return post(message).then(
      (reply) => {
        if (typeof reply !== "string") throw `命令 ${name} 没有返回结果`;
        const envelope = parse(reply);
        if (envelope.ok) return envelope.value;
        throw envelope.error;
      },
      (reason) => {
        throw textOf(reason);
      },
    );
  }

  // A question or notice in the desktop's own box. Unlike the page's window.confirm, the
  // answer settles a promise: the web process, which all pages share, goes on running the
  // other pages meanwhile. True for "确定", false for anything else, a refusal included.
  const questions = window.webkit.messageHandlers.pebbloAsk;
  const askPost = questions ? questions.postMessage.bind(questions) : null;
  function ask(kind, text) {
    if (!askPost) return Promise.resolve(false);
    return askPost(stringify({ kind: String(kind), text: String(text) })).then(
      (answer) => answer === true,
      () => false,
    );
  }

  const listeners = new Map();

  // This object exists from the document's start, the page's own code a moment later (longer
  // on a busy machine). An event that comes in between, a tray choice right after the start,
  // is kept for the first listener of its name, until the document has been read and the
  // page's entry script has had its turn; then whatever no one took is dropped.
  const MAX_EARLY_PER_NAME = 16;
  let early = new Map();
  document.addEventListener("DOMContentLoaded", () => (early = null), { once: true });

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listen 需要一个处理函数");
    const key = String(event);
    let set = listeners.get(key);
    if (!set) listeners.set(key, (set = new Set()));
    // A wrapper per call, so listening twice with the same function gives two independent
    // subscriptions, each with its own unlisten.
    const entry = (e) => handler(e);
    set.add(entry);
    const held = early && early.get(key);
    if (held) {
      early.delete(key);
      // After the code that listens has run to its end, and before any later event.
      queueMicrotask(() => {
        for (const e of held) if (set.has(entry)) run(entry, e);
      });
    }
    return Promise.resolve(() => {
      set.delete(entry);
    });
  }

  function run(entry, e) {
    try {
      entry(e);
    } catch (error) {
      // One failing listener must not keep the event from the others; report it the way an
      // uncaught error is reported.
      setTimeout(() => {
        throw error;
      });
    }
  }

  // Called by the program with the event name and the payload's JSON text as arguments.
  function deliver(event, payloadText) {
    const set = listeners.get(event);
    if (!set || set.size === 0) {
      if (early) early.set(event, [...(early.get(event) || []), { event, payload: parse(payloadText) }].slice(-MAX_EARLY_PER_NAME));
      return;
    }
    const payload = parse(payloadText);
    for (const entry of [...set]) run(entry, { event, payload });
  }

  const shell = Object.freeze({ invoke, listen, ask });
  Object.defineProperty(window, "__PEBBLO_SHELL__", { value: shell, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, "__PEBBLO_DELIVER__", { value: deliver, enumerable: false, configurable: false, writable: false });

  // Drag regions: a window move starts only once a left-button press on a marked element has
  // travelled a few pixels while still held, so a plain click on the region stays a click.
  const DRAG_THRESHOLD = 4;
  const NO_DRAG = "button, input, textarea, select, option, a, [contenteditable], [data-no-drag]";
  let press = null;
  window.addEventListener(
    "mousedown",
    (e) => {
      press = null;
      if (e.button !== 0 || !(e.target instanceof Element)) return;
      if (!e.target.closest("[data-drag-region]") || e.target.closest(NO_DRAG)) return;
      press = { x: e.screenX, y: e.screenY };
    },
    true,
  );
  window.addEventListener(
    "mousemove",
    (e) => {
      if (!press) return;
      if ((e.buttons & 1) === 0) {
        press = null;
        return;
      }
      if (Math.abs(e.screenX - press.x) < DRAG_THRESHOLD && Math.abs(e.screenY - press.y) < DRAG_THRESHOLD) return;
      press = null;
      invoke("window.start_dragging", {}).catch(() => {});
    },
    true,
  );
  window.addEventListener("mouseup", () => (press = null), true);
  window.addEventListener("blur", () => (press = null));
})();
