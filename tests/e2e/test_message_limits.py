"""Page messages at their limits in the real program: a flat object of a million keys is read
while the other windows go on being answered, a message past the size cap is refused unread,
a message that writes a key twice is refused, a window's calls run in the order it sent them,
and names with a NUL or texts with a lone surrogate are refused before they reach the keyring
or the network."""

from __future__ import annotations

import json

from case import ProgramCase
from control import js, wait_until
from test_ai_proxy import LoopbackServer
from test_updater import respond

REFUSED = {"ok": False, "error": "调用被拒绝：消息格式无效"}

# Posts RAW as it is to the bridge's message handler and gives the reply envelope.
POST_RAW = """
  const reply = await window.webkit.messageHandlers.pebblo.postMessage(RAW);
  return JSON.parse(reply);
"""

# A call to ai_http_post whose body is a flat object of KEYS keys, built in the page.
POST_FLAT_OBJECT = """
  const keys = KEYS;
  const members = new Array(keys);
  for (let i = 0; i < keys; i++) members[i] = `"k${i}":${i}`;
  const raw = '{"name":"ai_http_post","args":{"payload":{"url":"http://169.254.169.254/","body":{' +
              members.join(",") + '}}}}';
  const posted = Date.now();
  const reply = JSON.parse(await window.webkit.messageHandlers.pebblo.postMessage(raw));
  return { reply, posted, settled: Date.now(), bytes: raw.length };
"""

# Calls a cheap command over and over until told to stop; each round trip is kept. A round
# that is stopped ends its loop, so the next round's pings are its own.
START_PINGS = """
  const pings = (window.__e2ePings = []);
  const round = (window.__e2ePingRound = (window.__e2ePingRound || 0) + 1);
  (async () => {
    while (window.__e2ePingRound === round) {
      const sent = Date.now();
      await window.__PEBBLO_SHELL__.invoke("get_secret", { key: " " });
      pings.push({ sent, took: Date.now() - sent });
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  })();
  return true;
"""

STOP_PINGS = "window.__e2ePingRound += 1; return window.__e2ePings;"


def flat_object_round(ctl, keys: int, timeout: float = 120.0) -> tuple[dict, list[dict]]:
    """Posts the flat object from the pet window while the dialog window pings; gives the pet's
    outcome and the pings that were sent while the object was on its way."""
    ctl.eval("dialog", START_PINGS)
    request = ctl.send("eval", window="pet", script=POST_FLAT_OBJECT.replace("KEYS", str(keys)))
    answer = ctl.reply(request, timeout=timeout)
    pings = ctl.eval("dialog", STOP_PINGS)
    assert answer.get("ok"), answer
    outcome = answer["result"]
    during = [p for p in pings if outcome["posted"] <= p["sent"] < outcome["settled"]]
    return outcome, during


class TestMessageLimits(ProgramCase):
    def post_raw(self, ctl, raw: str, window: str = "pet", timeout: float = 60.0) -> dict:
        return ctl.eval(window, POST_RAW.replace("RAW", js(raw)), timeout=timeout)

    def test_a_flat_object_of_a_million_keys_is_read_while_other_windows_are_answered(self):
        program, ctl = self.launch(onboarded=True)
        outcome, during = flat_object_round(ctl, 1_000_000)
        # Read, decoded and then refused by the address policy: the whole road was taken.
        self.assertEqual(outcome["reply"], {"ok": False, "error": "AI 请求地址被安全策略拦截"})
        # The figures are bench/page-message's; here only bounds no sound build comes near.
        self.assertLess(outcome["settled"] - outcome["posted"], 30_000, "the object took the main thread")
        self.assertTrue(during, "the other window was answered while the object was read")
        self.assertLess(max(p["took"] for p in during), 5_000, during)
        ctl.ping(timeout=5)

    def test_a_message_past_64_mib_is_refused_unread(self):
        program, ctl = self.launch(onboarded=True)
        script = """
          const text = "x".repeat(SIZE);
          const raw = '{"name":"show_speech_window","args":{"text":"' + text + '"}}';
          return JSON.parse(await window.webkit.messageHandlers.pebblo.postMessage(raw));
        """
        self.assertEqual(ctl.eval("pet", script.replace("SIZE", str(65 << 20)), timeout=120), REFUSED)
        self.assertFalse(ctl.window("speech")["visible"], "nothing was shown")
        self.assertTrue(program.running)
        ctl.ping(timeout=5)

    def test_a_raw_text_the_engine_would_end_early_is_refused(self):
        program, ctl = self.launch(onboarded=True)
        call = '{"name":"get_secret","args":{"key":" "}}'
        self.assertEqual(self.post_raw(ctl, call), {"ok": True, "value": None})
        # Turned into UTF-8 as a C string, each of these read as the call before it.
        for tail in ["\ud800", "\udc00trail", "\u0000junk"]:
            with self.subTest(tail=tail):
                self.assertEqual(self.post_raw(ctl, call + tail), REFUSED)

    def test_a_long_message_arrives_whole_with_every_emoji_kept(self):
        server = LoopbackServer(respond(b"ok"), connections=1, lifetime=60)
        self.addCleanup(server.stop)
        program, ctl = self.launch(onboarded=True)
        # Long enough to be read in slices, with emoji on both sides of where they are cut.
        text = "a" * 1001 + "\U0001F600" * 150_000 + "b" + "\U0001F600" * 150_000 + "开"
        payload = {"url": server.url("/v1"), "body": {"text": text}}
        self.assertEqual(self.invoke(ctl, "pet", "ai_http_post", {"payload": payload}, timeout=60),
                         {"settled": "resolved", "value": {"status": 200, "body": "ok"}})
        self.assertEqual(json.loads(server.bodies[0])["text"], text)

    def test_a_key_written_twice_anywhere_is_refused(self):
        server = LoopbackServer(respond(b"ok"), connections=2, lifetime=60)
        self.addCleanup(server.stop)
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "set_secret", {"key": "twice", "value": "sk-twice"}),
                         {"settled": "resolved", "value": None})
        self.addCleanup(lambda: self.invoke(ctl, "pet", "delete_secret", {"key": "twice"}))
        url = server.url("/ok")
        post = '{"name":"ai_http_post","args":{"payload":PAYLOAD}}'
        twice = {
            "name": '{"name":"ai_http_post","name":"get_secret","args":{"key":"twice","payload":{"url":"'
                    + url + '","body":null}}}',
            "payload": post.replace("PAYLOAD", '{"url":"http://169.254.169.254/","body":null},"payload":{"url":"'
                                    + url + '","body":null}'),
            "url": post.replace("PAYLOAD", '{"url":"http://169.254.169.254/","url":"' + url + '","body":null}'),
            "header": post.replace("PAYLOAD", '{"url":"' + url + '","headers":{"X-A":"1","X-A":"2"},"body":null}'),
            "body": post.replace("PAYLOAD", '{"url":"' + url + '","body":{"model":"a","model":"b"}}'),
            "record": '{"name":"download_app_update","args":{"info":{"version":"9.9.9","version":"0.0.1",'
                      '"downloadUrl":"' + server.url("/a.exe") + '","sha256":"' + "A" * 64 + '"}}}',
        }
        for where, raw in twice.items():
            with self.subTest(where=where):
                self.assertEqual(self.post_raw(ctl, raw), REFUSED)
        # The same call with each key once reaches the server.
        once = post.replace("PAYLOAD", '{"url":"' + url + '","headers":{"X-A":"1"},"body":{"model":"a"}}')
        self.assertEqual(self.post_raw(ctl, once), {"ok": True, "value": {"status": 200, "body": "ok"}})
        self.assertEqual(server.bodies, [b'{"model":"a"}'], "only the call with each key once was sent")

    def test_a_windows_calls_run_in_the_order_it_sent_them(self):
        program, ctl = self.launch(onboarded=True)
        # Sent without waiting: a long set_secret (read in slices, or read aside by the worker)
        # and a short get_secret of the same key right behind it, which must see the new value.
        script = """
          const shell = window.__PEBBLO_SHELL__;
          const value = "v".repeat(SIZE);
          const set = shell.invoke("set_secret", { key: "order", value });
          const got = shell.invoke("get_secret", { key: "order" });
          const removed = shell.invoke("delete_secret", { key: "order" });
          const after = shell.invoke("get_secret", { key: "order" });
          await set;
          const read = await got;
          await removed;
          return { same: read === value, length: read === null ? null : read.length, after: await after };
        """
        for size in (600_000, 3_000_000):
            with self.subTest(size=size):
                self.assertEqual(ctl.eval("pet", script.replace("SIZE", str(size)), timeout=60),
                                 {"same": True, "length": size, "after": None})

    def test_a_long_name_not_found_is_quoted_up_to_200_characters(self):
        program, ctl = self.launch(onboarded=True)
        self.assertRejected(self.invoke(ctl, "pet", "开" * 300, {}), text="Command " + "开" * 200 + " not found")

    def test_a_key_name_with_a_nul_is_refused_and_the_cut_name_untouched(self):
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "set_secret", {"key": "h5real", "value": "sk-h5"}),
                         {"settled": "resolved", "value": None})
        nul = 'invalid value: string "h5real\\0zzz", expected a string without NUL characters'
        for name, args in [("get_secret", {"key": "h5real\u0000zzz"}),
                           ("set_secret", {"key": "h5real\u0000zzz", "value": "other"}),
                           ("delete_secret", {"key": "h5real\u0000zzz"})]:
            with self.subTest(name=name):
                self.assertRejected(self.invoke(ctl, "pet", name, args),
                                    text=f"invalid args `key` for command `{name}`: {nul}")
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "h5real"}),
                         {"settled": "resolved", "value": "sk-h5"})
        self.invoke(ctl, "pet", "delete_secret", {"key": "h5real"})

    def test_a_header_body_or_download_address_with_a_lone_surrogate_is_refused(self):
        server = LoopbackServer(respond(b"ok"), connections=1, lifetime=30)
        self.addCleanup(server.stop)
        program, ctl = self.launch(onboarded=True)
        lone = "invalid utf-16: lone surrogate found"
        payload = {"url": server.url("/v1"), "headers": {"X-Probe": "a\ud800b"}, "body": None}
        self.assertRejected(self.invoke(ctl, "pet", "ai_http_post", {"payload": payload}),
                            text=f"invalid args `payload` for command `ai_http_post`: {lone}")
        for body in [{"text": "a\ud800b"}, ["x", {"\udfff": 1}]]:
            with self.subTest(body=body):
                self.assertRejected(self.invoke(ctl, "pet", "ai_http_post",
                                                {"payload": {"url": server.url("/v1"), "body": body}}),
                                    text=f"invalid args `payload` for command `ai_http_post`: {lone}")
        info = {"version": "9.9.9", "downloadUrl": server.url("/a\udc00.exe"), "sha256": "A" * 64}
        self.assertRejected(self.invoke(ctl, "pet", "download_app_update", {"info": info}),
                            text=f"invalid args `info` for command `download_app_update`: {lone}")
        self.assertEqual(server.bodies, [], "nothing reached the server")
