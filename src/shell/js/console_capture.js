// Test builds only: hands every console message and every uncaught error of the page to the
// test-control socket, so end-to-end tests can read what the pages wrote.
(() => {
  "use strict";
  if (window.top !== window) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pebbloConsole;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;

  const show = (value) => {
    if (typeof value === "string") return value;
    if (value instanceof Error) return `${value.name}: ${value.message}`;
    try {
      const text = stringify(value);
      return text === undefined ? String(value) : text;
    } catch {
      return String(value);
    }
  };
  const send = (level, parts) => {
    try {
      post(stringify({ level, text: parts.map(show).join(" ") }));
    } catch {
      // The page is going away; nothing to report to.
    }
  };

  for (const level of ["log", "info", "warn", "error", "debug"]) {
    const original = console[level];
    console[level] = function (...args) {
      send(level, args);
      return original.apply(this, args);
    };
  }
  window.addEventListener("error", (e) => {
    send("error", [e.error !== undefined && e.error !== null ? e.error : e.message]);
  });
  window.addEventListener("unhandledrejection", (e) => {
    send("error", ["Unhandled rejection:", e.reason]);
  });
})();
