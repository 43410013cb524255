// A loopback HTTP server that answers from a queue of scripted responses and records every
// request it gets, in order. It answers CORS preflights itself, so a page in Chromium can call
// it as well as Node's fetch can. Listens on 127.0.0.1 only.
import { createServer } from "node:http";

const corsHeaders = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Expose-Headers": "*",
};

function preflightHeaders(req) {
  const headers = {
    ...corsHeaders,
    "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
    "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "*",
    "Access-Control-Max-Age": "600",
  };
  if (req.headers["access-control-request-private-network"] === "true") {
    headers["Access-Control-Allow-Private-Network"] = "true";
  }
  return headers;
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function asBuffer(part) {
  if (typeof part === "string") return Buffer.from(part, "utf8");
  return Buffer.from(part);
}

async function answer(res, script, state) {
  const headers = { ...corsHeaders, ...(script.headers ?? {}) };
  if (script.delayMs) await wait(script.delayMs);
  if (state.closed) return;
  if (script.chunks) {
    res.writeHead(script.status ?? 200, { "Content-Type": "text/event-stream", ...headers });
    res.flushHeaders();
    for (const part of script.chunks) {
      if (state.closed) return;
      res.write(asBuffer(part));
      await wait(script.gapMs ?? 15);
    }
    if (script.hang) return; // keeps the body open until the client goes away
    if (script.destroy) {
      res.destroy(); // the connection breaks in the middle of the body
      return;
    }
    res.end();
    return;
  }
  const body = script.body === undefined ? "" : typeof script.body === "string" ? script.body : JSON.stringify(script.body);
  res.writeHead(script.status ?? 200, { "Content-Type": "application/json", ...headers });
  res.end(body);
}

/**
 * Starts a server. `fallback` answers when the queue is empty (default: 500 with a note), so a
 * test that sends more requests than it scripted fails on the recorded sequence, not by hanging.
 */
export async function startScriptedServer({ fallback } = {}) {
  const queue = [];
  const requests = [];
  const preflights = [];
  const sockets = new Set();

  const server = createServer((req, res) => {
    if (req.method === "OPTIONS") {
      preflights.push({ path: req.url ?? "", headers: { ...req.headers } });
      res.writeHead(204, preflightHeaders(req));
      res.end();
      return;
    }
    const parts = [];
    req.on("data", (part) => parts.push(part));
    req.on("end", () => {
      const text = Buffer.concat(parts).toString("utf8");
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      requests.push({
        method: req.method ?? "",
        path: url.pathname,
        query: url.search,
        headers: { ...req.headers },
        text,
        json: parseJson(text),
      });
      const script = queue.shift() ?? fallback ?? { status: 500, body: { error: { message: "no scripted response" } } };
      const state = { closed: false };
      res.on("close", () => {
        state.closed = true;
      });
      answer(res, script, state).catch(() => res.destroy());
    });
  });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();

  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    preflights,
    /** Adds responses to the end of the queue. */
    enqueue(...scripts) {
      queue.push(...scripts);
    },
    /** Drops the recorded requests and any responses still queued. */
    reset() {
      queue.length = 0;
      requests.length = 0;
      preflights.length = 0;
    },
    async close() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
