"""Replies that break off in the real program: a loopback server of each API style sends part
of an answer and then fails (the connection dropped short of its announced length or of its
last chunk, a line that is not JSON, an error event, an error object in a data line). The
dialog stores the text it showed, a blank line and the warning in Chinese; the reply grants no
experience and starts no memory extraction."""

from __future__ import annotations

import json
import time
from http.server import BaseHTTPRequestHandler

from case import ProgramCase
from control import js, wait_until
from loopback_http import LoopbackHttp
from test_dialog import PLACEHOLDER, SEND, STORED_MESSAGES, when

CORS = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Headers": "*",
    "Access-Control-Allow-Methods": "POST, OPTIONS",
    "Access-Control-Allow-Private-Network": "true",
}


def sse(data, event: str | None = None) -> bytes:
    text = data if isinstance(data, str) else json.dumps(data, ensure_ascii=False)
    return ((f"event: {event}\n" if event else "") + f"data: {text}\n\n").encode()


def chat_delta(text: str) -> bytes:
    return sse({"choices": [{"index": 0, "delta": {"content": text}}]})


def anthropic_start(text: str) -> list[bytes]:
    return [
        sse({"type": "message_start", "message": {"id": "msg_1", "type": "message", "role": "assistant", "content": [],
                                                  "model": "m", "stop_reason": None,
                                                  "usage": {"input_tokens": 1, "output_tokens": 0}}}, "message_start"),
        sse({"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}},
            "content_block_start"),
        sse({"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta", "text": text}},
            "content_block_delta"),
    ]


def gemini_chunk(text: str) -> bytes:
    return sse({"candidates": [{"content": {"role": "model", "parts": [{"text": text}]}}]})


class BreakingServer:
    """Answers each POST with the next queued script: frames written one by one, then the body
    ends ("end"), or the connection is cut while the response announced more ("short"), or the
    frames go as chunks and the connection closes without the last, empty chunk ("chunked").
    Records the paths it was asked."""

    def __init__(self):
        self.paths: list[str] = []
        self.scripts: list[tuple[list[bytes], bool]] = []
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_OPTIONS(self):
                self.send_response(204)
                for name, value in CORS.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                server.paths.append(self.path.split("?")[0])
                frames, ending = server.scripts.pop(0) if server.scripts else ([b"[]"], "end")
                body = b"".join(frames)
                self.send_response(200)
                for name, value in CORS.items():
                    self.send_header(name, value)
                self.send_header("Content-Type", "text/event-stream")
                if ending == "chunked":
                    self.send_header("Transfer-Encoding", "chunked")
                else:
                    # A dropped connection had announced far more than it sent.
                    self.send_header("Content-Length", str(len(body) + (100_000 if ending == "short" else 0)))
                self.end_headers()
                for frame in frames:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(frame), frame) if ending == "chunked" else frame)
                    self.wfile.flush()
                    time.sleep(0.3)
                if ending != "end":
                    self.close_connection = True
                    self.connection.close()

        self.http = LoopbackHttp(Handler)
        self.url = self.http.url

    def close(self) -> None:
        self.http.close()


CONFIGURE = """
  const s = window.__pebbloKeySync.store.getState();
  s.updateSettings(PATCH);
  window.__pebbloAnthropicForTests?.setBaseUrl(ANTHROPIC);
  return window.__pebbloKeySync.store.getState().petStats.exp;
"""
EXP = "return window.__pebbloKeySync.store.getState().petStats.exp;"
LOADING = "return window.__pebbloKeySync.store.getState().isLoading;"
SHOWN = "return window.__e2eSeen;"


class TestBrokenStreams(ProgramCase):
    def test_each_api_style_keeps_the_text_shown_before_its_failure(self):
        server = BreakingServer()
        self.addCleanup(server.close)
        compat = {"aiProvider": "custom", "baseUrl": f"{server.url}/v1", "apiKey": "", "model": "test-model",
                  "aiApiMode": "chat", "streamOutput": True}
        anthropic = {"aiProvider": "anthropic", "apiKey": "sk-ant-test", "baseUrl": "", "model": "claude-test",
                     "streamOutput": True}
        gemini = {"aiProvider": "gemini", "apiKey": "AIza-test", "baseUrl": f"{server.url}/v1beta",
                  "model": "gemini-2.5-flash", "streamOutput": True}
        error_object = {"error": {"message": "上游超时", "type": "server_error"}}
        cut = "连接在回复结束前断开，回复不完整"
        cases = [
            # name, settings, frames, how the body ends, text shown, how the warning begins
            ("connection dropped", compat, [chat_delta("断开"), chat_delta("前")], "short", "断开前", (cut,)),
            ("last chunk missing", compat, [chat_delta("断开"), chat_delta("前")], "chunked", "断开前", (cut,)),
            ("invalid JSON", compat, [chat_delta("已有文字"), b"data: {\xe5\x9d\x8f\n\n"], "end", "已有文字",
             ("自定义兼容接口 返回了无法解析的内容：{坏",)),
            ("error object", compat, [chat_delta("前半"), sse(error_object), chat_delta("不该有")], "end", "前半",
             ("自定义兼容接口 请求失败：上游超时",)),
            ("error event", compat, [chat_delta("前半"), sse(error_object, "error")], "end", "前半",
             ("自定义兼容接口 请求失败：上游超时",)),
            ("Anthropic error event", anthropic,
             [*anthropic_start("前半"),
              sse({"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}}, "error")],
             "end", "前半", ("Claude 请求失败：Overloaded",)),
            ("Anthropic connection dropped", anthropic, anthropic_start("断开前"), "short", "断开前", (cut,)),
            ("Anthropic last chunk missing", anthropic, anthropic_start("断开前"), "chunked", "断开前", (cut,)),
            ("Anthropic stream ended early", anthropic, anthropic_start("断开前"), "end", "断开前", (cut,)),
            ("Gemini error", gemini,
             [gemini_chunk("前半"), sse({"error": {"code": 503, "message": "The model is overloaded.",
                                                 "status": "UNAVAILABLE"}})],
             "end", "前半", ("Gemini 请求失败：The model is overloaded.",)),
            ("Gemini connection dropped", gemini, [gemini_chunk("断开"), gemini_chunk("前")], "short", "断开前", (cut,)),
            ("Gemini last chunk missing", gemini, [gemini_chunk("断开"), gemini_chunk("前")], "chunked", "断开前", (cut,)),
        ]

        program, ctl = self.launch(onboarded=True)
        self.show_or_skip(ctl, "dialog", "open_dialog_window", {})
        wait_until(lambda: ctl.eval("dialog", PLACEHOLDER) is not None, 10, message="the composer")
        for name, settings, frames, ending, shown, warnings in cases:
            with self.subTest(name):
                script = CONFIGURE.replace("PATCH", js(settings)).replace(
                    "ANTHROPIC", js(server.url if settings is anthropic else None))
                exp = ctl.eval("dialog", script)
                before = len(ctl.eval("dialog", STORED_MESSAGES))
                asked = len(server.paths)
                server.scripts.append((frames, ending))
                self.assertTrue(ctl.eval("dialog", SEND.replace("TEXT", js(f"问：{name}"))))
                messages = wait_until(lambda: when(ctl.eval("dialog", STORED_MESSAGES),
                                                   lambda m: len(m) == before + 2), 20,
                                      message=f"the reply of {name} stored")
                role, content = messages[-1]
                self.assertEqual(role, "assistant")
                kept, _, warning = content.partition("\n\n⚠️ ")
                self.assertEqual(kept, shown, content)
                self.assertTrue(warning.startswith(warnings) and warning != "", content)
                self.assertEqual(ctl.eval("dialog", SHOWN)[-1], shown, "the text kept is the text shown")
                wait_until(lambda: ctl.eval("dialog", LOADING) is False, 5, message="the reply ended")
                time.sleep(0.5)
                # One request: no fallback after the text, no memory extraction, no experience.
                self.assertEqual(len(server.paths) - asked, 1, server.paths[asked:])
                self.assertEqual(ctl.eval("dialog", EXP), exp)
