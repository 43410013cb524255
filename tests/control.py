"""Client of the program's test-control socket.

Test builds of the program listen on the Unix socket named by PEBBLO_TEST_CONTROL and speak
line-delimited JSON: each request is one object with "id" and "op", each reply one line with
the same "id" and either "ok": true and "result", or "ok": false and "error". Replies may
come out of order (page evaluations are asynchronous), so they are matched by id.

Every wait here is bounded: a test that loses the program fails with a clear message
instead of hanging the suite.
"""

from __future__ import annotations

import itertools
import json
import os
import select
import socket
import time
from typing import Any, Callable, Optional

DEFAULT_TIMEOUT = 10.0


class ControlError(Exception):
    """The program answered a request with "ok": false; `text` is its error text."""

    def __init__(self, op: str, text: Any):
        super().__init__(f"{op}: {text}")
        self.op = op
        self.text = text


class ControlTimeout(TimeoutError):
    """No reply within the allowed time."""


class ControlClosed(ConnectionError):
    """The program closed the socket (usually: it has ended)."""


class Control:
    def __init__(self, sock: socket.socket, path: str):
        self._sock = sock
        self._path = path
        self._buffer = b""
        self._replies: dict[str, dict] = {}
        self._ids = itertools.count(1)
        self._closed = False

    # ---- connection -------------------------------------------------------------------

    @classmethod
    def connect(cls, path: str, timeout: float = 20.0,
                alive: Optional[Callable[[], bool]] = None) -> "Control":
        """Connects once the program has created the socket. `alive` lets the caller stop
        waiting as soon as the program has died instead of at the end of the timeout."""
        deadline = time.monotonic() + timeout
        last_error: Optional[Exception] = None
        while True:
            if alive is not None and not alive():
                raise ControlClosed(f"the program ended before it opened {path}")
            if os.path.exists(path):
                sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                try:
                    sock.connect(path)
                    return cls(sock, path)
                except OSError as e:  # created but not listening yet, or a stale path
                    sock.close()
                    last_error = e
            if time.monotonic() >= deadline:
                raise ControlTimeout(f"no control socket at {path} after {timeout:.0f} s"
                                     + (f" (last error: {last_error})" if last_error else ""))
            time.sleep(0.02)

    def close(self) -> None:
        if not self._closed:
            self._closed = True
            try:
                self._sock.close()
            except OSError:
                pass

    def __enter__(self) -> "Control":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    # ---- requests ---------------------------------------------------------------------

    def send(self, op: str, **fields: Any) -> int:
        """Sends one request and returns its id without waiting for the reply."""
        request_id = next(self._ids)
        line = json.dumps({"id": request_id, "op": op, **fields}, ensure_ascii=False) + "\n"
        try:
            self._sock.sendall(line.encode("utf-8"))
        except OSError as e:
            raise ControlClosed(f"{op}: cannot send: {e}") from e
        return request_id

    def reply(self, request_id: Any, timeout: float = DEFAULT_TIMEOUT) -> dict:
        """Waits for the reply with this id; other replies read meanwhile are kept."""
        key = json.dumps(request_id)
        deadline = time.monotonic() + timeout
        while key not in self._replies:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ControlTimeout(f"no reply to request {request_id} within {timeout:g} s")
            self._read_some(left)
        return self._replies.pop(key)

    def request(self, op: str, timeout: float = DEFAULT_TIMEOUT, **fields: Any) -> Any:
        """Sends a request and returns its result; an "ok": false reply raises ControlError."""
        answer = self.reply(self.send(op, **fields), timeout)
        if answer.get("ok") is True:
            return answer.get("result")
        raise ControlError(op, answer.get("error"))

    def _read_some(self, timeout: float) -> None:
        ready, _, _ = select.select([self._sock], [], [], timeout)
        if not ready:
            return
        try:
            chunk = self._sock.recv(1 << 20)
        except OSError as e:
            raise ControlClosed(f"reading {self._path}: {e}") from e
        if not chunk:
            raise ControlClosed(f"the program closed {self._path}")
        self._buffer += chunk
        *lines, self._buffer = self._buffer.split(b"\n")
        for line in lines:
            if not line.strip():
                continue
            answer = json.loads(line)
            self._replies[json.dumps(answer.get("id"))] = answer

    # ---- the operations ---------------------------------------------------------------

    def ping(self, timeout: float = 20.0) -> None:
        """Returns once the program has finished its setup (it answers ping only then)."""
        result = self.request("ping", timeout=timeout)
        if result != "pong":
            raise AssertionError(f"ping answered {result!r}")

    def eval(self, window: str, script: str, timeout: float = DEFAULT_TIMEOUT) -> Any:
        """Runs `script` as the body of an async function in the page of `window` and
        returns its awaited result; a throw or rejection raises ControlError."""
        return self.request("eval", timeout=timeout, window=window, script=script)

    def windows(self, timeout: float = DEFAULT_TIMEOUT) -> list[dict]:
        return self.request("windows", timeout=timeout)

    def window(self, label: str, timeout: float = DEFAULT_TIMEOUT) -> dict:
        for w in self.windows(timeout):
            if w.get("label") == label:
                return w
        raise KeyError(f"no window {label!r} in the window list")

    def console(self, timeout: float = DEFAULT_TIMEOUT) -> list[dict]:
        return self.request("console", timeout=timeout)

    def heap_collection(self, timeout: float = DEFAULT_TIMEOUT) -> dict:
        """The program's collections of the web process's JavaScript heap: {"collections" (done),
        "lastMs" (the last one, from the ask to the answer), "isWaiting" (one is still to come:
        a timer armed or an answer awaited), "heldCalls" (the pages' calls and loads outstanding,
        which hold it off), "isExtensionThere", "msSinceUse" (since the pages' last call, event,
        window shown or hidden, input or load; None before any)}."""
        return self.request("heap_collection", timeout=timeout)

    def quit(self, timeout: float = DEFAULT_TIMEOUT) -> None:
        self.request("quit", timeout=timeout)

    # ---- dialogs: until a test answers them, they are the toolkit's and the web view's own ----

    def answer_save_dialog(self, path: Optional[str]) -> None:
        """The next save dialog chooses `path`, or is cancelled with None."""
        self.request("answer_save_dialog", path=path)

    def answer_file_chooser(self, paths: Optional[list[str]]) -> None:
        """The next file chooser of a page picks `paths`, or is cancelled with None; a chooser
        open at the time is answered with them instead."""
        self.request("answer_file_chooser", paths=paths)

    def open_file_choosers(self) -> list[dict]:
        """The file choosers open now, as their widgets show them: {"title", "buttons",
        "filters" ([{"name", "rules": [[0, pattern] or [1, MIME type], …]}]), "multiple",
        "transientFor" (a window label), "modal", "xid"}."""
        return self.request("open_file_choosers")

    def answer_questions(self, accept: Optional[bool]) -> None:
        """Every confirm (and alert) of the pages is answered with `accept` and recorded, until
        called with None; a question box open at the time is answered with it too."""
        self.request("answer_questions", accept=accept)

    def questions(self) -> list[dict]:
        """The questions recorded since the last call: {"window", "kind", "text"}."""
        return self.request("questions")

    def open_questions(self) -> list[dict]:
        """The boxes open now, as their widgets show them: {"kind", "text", "title", "buttons",
        "transientFor" (a window label), "modal", "xid"}; the pages' questions, and the
        program's own error box (kind "error"). Needs no page, so it answers also while a
        page's window.confirm holds the web process."""
        return self.request("open_questions")


def js(value: Any) -> str:
    """A JavaScript expression for a JSON value, for building eval scripts. JSON.parse of a
    string literal keeps every value exact (NUL, lone surrogates in names, huge numbers)."""
    return "JSON.parse(" + json.dumps(json.dumps(value)) + ")"


def wait_until(predicate: Callable[[], Any], timeout: float, interval: float = 0.05,
               message: str = "condition") -> Any:
    """Polls `predicate` until it returns a true value; raises AssertionError after
    `timeout` seconds with the last value (or exception) seen."""
    deadline = time.monotonic() + timeout
    last: Any = None
    while True:
        try:
            last = predicate()
            if last:
                return last
        except (ControlError, KeyError) as e:
            last = e
        if time.monotonic() >= deadline:
            raise AssertionError(f"{message} not met within {timeout:g} s; last: {last!r}")
        time.sleep(interval)
