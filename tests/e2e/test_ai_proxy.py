"""The AI request proxy in the running program: a page streams from a loopback server, every
window hears the chunk events, and the page's promise settles after the last of them."""

from __future__ import annotations

import socket
import threading
import time

from case import LABELS, ProgramCase
from control import js, wait_until
from stream_probe import fast_response, numbered_lines, run_fast_stream

BODY = b"data: {\"n\":1}\n\ndata: {\"n\":2,\"text\":\"\xe4\xbd\xa0\"}\n\n"

LISTEN = """
  window.__e2eStream = [];
  for (const name of ["ai-stream-chunk", "ai-stream-end", "ai-stream-error"])
    await window.__PEBBLO_SHELL__.listen(name, (e) => window.__e2eStream.push(e));
  return true;
"""


class LoopbackServer:
    """Answers a bounded number of connections on 127.0.0.1 with `script(conn, request)`,
    keeps the requests' bodies, and stops by itself after `lifetime` seconds."""

    def __init__(self, script, connections: int = 4, lifetime: float = 30.0):
        self.script = script
        self.bodies: list[bytes] = []
        self.heads: list[bytes] = []
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, args=(connections, lifetime), daemon=True)
        self.thread.start()

    def url(self, path: str = "/") -> str:
        return f"http://127.0.0.1:{self.port}{path}"

    def serve(self, connections: int, lifetime: float) -> None:
        until = time.monotonic() + lifetime
        while not self.stopping and connections > 0 and time.monotonic() < until:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            connections -= 1
            with conn:
                conn.settimeout(10)
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                head, _, body = data.partition(b"\r\n\r\n")
                length = 0
                for line in head.split(b"\r\n")[1:]:
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value)
                while len(body) < length:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    body += chunk
                self.heads.append(head)
                self.bodies.append(body)
                self.script(conn)
        self.sock.close()

    def stop(self) -> None:
        self.stopping = True
        self.thread.join(timeout=5)


def stream_in_two_frames(conn: socket.socket) -> None:
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n")
    first, second = BODY[:14], BODY[14:]
    for part in (first, second):
        conn.sendall(b"%x\r\n%s\r\n" % (len(part), part))
        time.sleep(0.2)
    conn.sendall(b"0\r\n\r\n")


class TestAiProxy(ProgramCase):
    def test_a_stream_reaches_every_window_and_the_reply_comes_last(self):
        server = LoopbackServer(stream_in_two_frames)
        self.addCleanup(server.stop)
        program, ctl = self.launch(onboarded=True)
        for label in LABELS:
            self.assertTrue(ctl.eval(label, LISTEN))

        payload = {"url": server.url("/v1/chat/completions"), "headers": None,
                   "body": {"stream": True, "model": "m"}}
        outcome = ctl.eval("dialog", f"""
            const reply = await window.__PEBBLO_SHELL__.invoke("ai_http_stream",
                {{ requestId: "e2e-1", payload: {js(payload)} }});
            return {{ reply, seenBeforeReply: window.__e2eStream.map((e) => e.event) }};
        """, timeout=20)
        self.assertIsNone(outcome["reply"])
        self.assertEqual(outcome["seenBeforeReply"][-1], "ai-stream-end",
                         "the dialog heard the end before its promise settled")
        self.assertEqual(server.bodies, [b'{"model":"m","stream":true}'])

        for label in LABELS:
            events = wait_until(
                lambda: (lambda got: got if got and got[-1]["event"] == "ai-stream-end" else None)(
                    ctl.eval(label, "return window.__e2eStream;")),
                10, message=f"the end of the stream in {label}")
            chunks = [e for e in events if e["event"] == "ai-stream-chunk"]
            self.assertGreaterEqual(len(chunks), 2, label)
            self.assertEqual(bytes(b for e in chunks for b in e["payload"]["bytes"]), BODY, label)
            self.assertTrue(all(e["payload"]["request_id"] == "e2e-1" for e in events), label)
            self.assertEqual(events[-1]["payload"], {"request_id": "e2e-1", "status": 200}, label)
            self.assertEqual(len(events), len(chunks) + 1, label)

    def test_post_replies_and_the_url_policy_refuses_from_a_page(self):
        server = LoopbackServer(lambda conn: conn.sendall(
            b"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"))
        self.addCleanup(server.stop)
        program, ctl = self.launch(onboarded=True)
        outcome = self.invoke(ctl, "dialog", "ai_http_post",
                              {"payload": {"url": server.url("/v1/models"), "body": None}})
        self.assertEqual(outcome, {"settled": "resolved", "value": {"status": 404, "body": "nope"}})
        self.assertEqual(server.bodies, [b"null"])
        for url, text in [("http://169.254.169.254/latest/", "AI 请求地址被安全策略拦截"),
                          ("ftp://127.0.0.1/x", "AI 请求仅允许 http/https 地址")]:
            with self.subTest(url=url):
                outcome = self.invoke(ctl, "dialog", "ai_http_post", {"payload": {"url": url, "body": {}}})
                self.assertRejected(outcome, text=text)

    def test_a_fast_stream_keeps_the_program_answering_and_delivers_every_byte_in_order(self):
        body = numbered_lines(5 << 20)
        server = LoopbackServer(fast_response(body), connections=1)
        self.addCleanup(server.stop)
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window"), {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "dialog")
        seen = run_fast_stream(ctl, server.url("/v1/chat/completions"), timeout=120)
        self.assertIsNone(seen["reply"])
        self.assertEqual((seen["bytes"], seen["lines"], seen["wrongAt"]), (len(body), len(body) // 8, None))
        self.assertGreater(len(seen["waits"]), 0)
        self.assertLess(max(seen["waits"]), 1000, f"a sync command waited {max(seen['waits']):.0f} ms")
