"""A fast stream through ai_http_stream with a page watching it: a loopback server writes
numbered lines as fast as TCP takes them, the dialog page checks that every line arrives once
and in order, and meanwhile times a sync command again and again. Shared by the end-to-end
check and bench/proxy-stream."""

from __future__ import annotations

import socket
import threading

from control import Control, js

LINE = 8  # "0000042\n"


def numbered_lines(total_bytes: int) -> bytes:
    return b"".join(b"%07d\n" % i for i in range(total_bytes // LINE))


class FastResponse:
    """A script for test_ai_proxy's LoopbackServer: answers with `body`, written back to back for
    as long as the reader goes on taking it, however slowly. Only a reader that takes nothing
    for `stall` seconds ends it; `stopped` then says why and `written` how far it got."""

    piece = 1 << 16

    def __init__(self, body: bytes, stall: float = 30.0):
        self.body = body
        self.stall = stall
        self.written = 0
        self.stopped: str | None = None

    def __call__(self, conn: socket.socket) -> None:
        # A socket's timeout bounds one whole sendall: for the body at once it was a limit on
        # the stream's length (30 MiB at 2.5 MiB/s outlasted 10 s), so it goes piece by piece.
        conn.settimeout(self.stall)
        try:
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(self.body))
            view = memoryview(self.body)
            while self.written < len(view):
                end = min(len(view), self.written + self.piece)
                conn.sendall(view[self.written:end])
                self.written = end
        except OSError as error:
            self.stopped = f"{type(error).__name__}: {error}" if str(error) else type(error).__name__


def fast_response(body: bytes) -> FastResponse:
    return FastResponse(body)


# Checks the lines as the bytes come (a line may be split between events) and times a sync
# command every 20 ms until the stream's reply.
RUN = """
  const shell = window.__PEBBLO_SHELL__;
  const seen = { bytes: 0, lines: 0, events: 0, wrongAt: null, current: 0 };
  const unlisten = await shell.listen("ai-stream-chunk", (e) => {
    if (e.payload.request_id !== "fast") return;
    seen.events++;
    for (const b of e.payload.bytes) {
      if (b === 10) {
        if (seen.current !== seen.lines && seen.wrongAt === null) seen.wrongAt = seen.bytes;
        seen.lines++;
        seen.current = 0;
      } else {
        seen.current = seen.current * 10 + (b - 48);
      }
      seen.bytes++;
    }
  });
  const waits = [];
  let streaming = true;
  const probe = (async () => {
    while (streaming) {
      const t = performance.now();
      await shell.invoke("desktop_get_screen_size", {});
      waits.push(performance.now() - t);
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  const started = performance.now();
  const reply = await shell.invoke("ai_http_stream", { requestId: "fast", payload: PAYLOAD });
  const seconds = (performance.now() - started) / 1000;
  streaming = false;
  await probe;
  unlisten();
  return { reply, bytes: seen.bytes, lines: seen.lines, events: seen.events, wrongAt: seen.wrongAt,
           seconds, waits };
"""


def run_fast_stream(ctl: Control, url: str, timeout: float) -> dict:
    """Streams `url` into the dialog page, which must be showing (hidden pages' timers are
    slowed down), and returns what the page saw."""
    payload = {"url": url, "headers": None, "body": {"stream": True}}
    return ctl.eval("dialog", RUN.replace("PAYLOAD", js(payload)), timeout=timeout)


def resident_mb(pid: int) -> float:
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


class PeakMemory:
    """Samples the resident memory of the given processes every 20 ms until stopped."""

    def __init__(self, pids_of):
        self._pids_of = pids_of
        self.start = self._now()
        self.peak = self.start
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _now(self) -> float:
        return sum(resident_mb(p) for p in self._pids_of())

    def _run(self) -> None:
        while not self._stop.wait(0.02):
            self.peak = max(self.peak, self._now())

    def stop(self) -> float:
        """The peak growth in MB."""
        self._stop.set()
        self._thread.join()
        return self.peak - self.start
