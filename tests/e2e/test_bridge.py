"""The command bridge as a page sees it: name matching, the argument reader's texts, the
granted shell operations, and hostile calls that must neither crash nor hang the program."""

from case import ProgramCase
from control import js

PNG = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
       "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")


def invalid(key, command, reason=None):
    text = f"invalid args `{key}` for command `{command}`: "
    return ("text", text + reason) if reason is not None else ("prefix", text)


def missing(key, command):
    return invalid(key, command, f"command {command} missing required key {key}")


def not_found(name):
    return ("text", f"Command {name} not found")


# Calls that must be refused before any body runs: nothing may change on screen.
REFUSED = [
    ("Resize_pet", {"size": 200}, not_found("Resize_pet")),
    ("resize_pet ", {"size": 200}, not_found("resize_pet ")),
    (" resize_pet", {"size": 200}, not_found(" resize_pet")),
    ("resize_pet\u0000", {"size": 200}, not_found("resize_pet\u0000")),
    ("resize", {"size": 200}, not_found("resize")),
    ("resize_pets", {"size": 200}, not_found("resize_pets")),
    ("", {}, not_found("")),
    ("resize_pet", {}, missing("size", "resize_pet")),
    ("resize_pet", {"Size": 200}, missing("size", "resize_pet")),
    ("resize_pet", {"size": 180.5}, invalid("size", "resize_pet")),
    ("resize_pet", {"size": -1}, invalid("size", "resize_pet")),
    ("resize_pet", {"size": 4294967296}, invalid("size", "resize_pet")),
    ("resize_pet", {"size": 1e300}, invalid("size", "resize_pet")),
    ("resize_pet", {"size": "200"}, invalid("size", "resize_pet")),
    ("resize_pet", {"size": True}, invalid("size", "resize_pet")),
    ("resize_pet", {"size": None}, invalid("size", "resize_pet")),
    ("resize_pet", {"size": [200]}, invalid("size", "resize_pet")),
    ("resize_pet", [200], invalid("size", "resize_pet")),
    ("resize_pet", "size=200", invalid("size", "resize_pet")),
    ("resize_pet", None, invalid("size", "resize_pet")),
    ("set_always_on_top", {"onTop": 1}, invalid("onTop", "set_always_on_top")),
    ("set_always_on_top", {"onTop": "false"}, invalid("onTop", "set_always_on_top")),
    ("resize_speech_window", {"width": 200}, missing("height", "resize_speech_window")),
    ("resize_speech_window", {"width": -5, "height": "x"}, invalid("width", "resize_speech_window")),
    ("desktop_move_mouse", {"x": 2147483648, "y": 0}, invalid("x", "desktop_move_mouse")),
    ("desktop_move_mouse", {"x": 0, "y": -2147483649}, invalid("y", "desktop_move_mouse")),
    ("desktop_move_mouse", {"x": 1.5, "y": "b"}, invalid("x", "desktop_move_mouse")),
    ("show_speech_window", {"text": 5}, invalid("text", "show_speech_window")),
    ("get_secret", {"key": None}, invalid("key", "get_secret")),
    ("open_image_preview", {"name": "a.png"}, missing("dataUrl", "open_image_preview")),
    ("open_image_preview", {"dataUrl": PNG, "name": 5}, invalid("name", "open_image_preview")),
    ("open_image_preview", {"dataUrl": PNG, "name": {}}, invalid("name", "open_image_preview")),
    ("window.set_size", {"width": 100, "height": 100}, ("not allowed", "window.set_size")),
    ("window.set_position", {"x": 0, "y": 0}, ("not allowed", "window.set_position")),
    ("global_shortcut.register", {"shortcut": "Ctrl+Q"}, ("not allowed", "global_shortcut.register")),
    ("nosuch.facility", {}, ("not allowed", "nosuch.facility")),
]

# Calls that pass the reader and reach their body (which may not be there yet).
REACHING_THE_BODY = [
    ("resize_pet", {"size": 200}),
    ("resize_pet", {"size": 200, "extra": [1, 2]}),
    ("open_image_preview", {"dataUrl": PNG}),
    ("open_image_preview", {"dataUrl": PNG, "name": None}),
    ("open_image_preview", {"dataUrl": PNG, "name": "截图.png"}),
]


def snapshot(ctl):
    keys = ("label", "exists", "visible", "x", "y", "width", "height", "alwaysOnTop")
    return [{k: w.get(k) for k in keys} for w in ctl.windows()]


class TestCommandBridge(ProgramCase):
    def check(self, outcome, expected, msg):
        kind, value = expected
        if kind == "text":
            self.assertRejected(outcome, text=value, msg=msg)
        elif kind == "prefix":
            self.assertRejected(outcome, prefix=value, msg=msg)
            self.assertGreater(len(outcome["error"]), len(value), f"{msg}: the reason is given")
        else:  # refused as not allowed: the text names the operation
            self.assertRejected(outcome, msg=msg)
            self.assertIn(value, outcome["error"], msg)
            self.assertNotIn("not found", outcome["error"], msg)

    def test_names_and_arguments_from_a_page(self):
        program, ctl = self.launch(onboarded=True)
        before = snapshot(ctl)
        for name, args, expected in REFUSED:
            with self.subTest(name=name, args=args):
                self.check(self.invoke(ctl, "pet", name, args), expected, f"{name!r} {args!r}")
        self.assertEqual(snapshot(ctl), before, "a refused call changed a window")
        for name, args in REACHING_THE_BODY:
            with self.subTest(name=name, args=args):
                outcome = self.invoke(ctl, "pet", name, args)
                self.assertReachedBody(outcome, name, f"{name} {args!r}")

    def test_open_settings_ignores_unknown_keys_and_shows_settings(self):
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "open_settings", {"x": 1}),
                         {"settled": "resolved", "value": None})
        self.wait_visible(ctl, "settings")
        self.wait_focused(ctl, "settings")
        self.assertEqual(sorted(self.visible_labels(ctl)), ["pet", "settings"])

    def test_set_fullscreen_on_the_image_preview(self):
        program, ctl = self.launch(onboarded=True)
        outcome = self.invoke(ctl, "image-preview", "window.set_fullscreen", {"value": True})
        self.assertEqual(outcome, {"settled": "resolved", "value": None})
        self.assertEqual(self.invoke(ctl, "image-preview", "window.is_fullscreen", {}),
                         {"settled": "resolved", "value": True})
        self.assertEqual(self.invoke(ctl, "settings", "window.is_fullscreen", {}),
                         {"settled": "resolved", "value": False}, "only the caller's window")

    def test_hostile_calls_settle_and_leave_the_program_answering(self):
        program, ctl = self.launch(onboarded=True)
        huge = "界" * (4 << 20)
        cases = [
            ("a huge unknown name", "x" * (1 << 20), {}),
            ("a huge argument", "open_settings", {"blob": huge}),
            ("a huge text argument", "show_speech_window", {"text": huge}),
            ("an array for no arguments", "open_settings", [1, 2, 3]),
            ("a text for no arguments", "open_settings", "x"),
            ("null for no arguments", "open_settings", None),
            ("a number as the name", 42, {}),
            ("deeply nested arguments", "open_settings", {"deep": "NESTED"}),
            ("lone surrogate in a name", "open_\ud800settings", {}),
        ]
        for label, name, args in cases:
            with self.subTest(label):
                if args == {"deep": "NESTED"}:
                    script = (f"const deep = JSON.parse('['.repeat(20000) + ']'.repeat(20000));"
                              f"return await window.__PEBBLO_SHELL__.invoke({js(name)}, {{ deep }})"
                              f".then(() => 'resolved', (e) => typeof e);")
                    outcome = ctl.eval("pet", script, timeout=20)
                    self.assertIn(outcome, ("resolved", "string"))
                else:
                    outcome = self.invoke(ctl, "pet", name, args, timeout=30)
                    self.assertIn(outcome["settled"], ("resolved", "rejected"), outcome)
                    if outcome["settled"] == "rejected":
                        self.assertEqual(outcome["type"], "string")
                        self.assertLess(len(outcome["error"]), (2 << 20) + 100,
                                        "the error text does not balloon")
                self.assertTrue(program.running, "the program survived")
                ctl.ping(timeout=5)
        self.assertEqual(self.invoke(ctl, "pet", "Resize_pet", {})["error"], "Command Resize_pet not found")

    def test_raw_messages_to_the_bridge_are_refused_without_harm(self):
        # What a page script could post to the message handler behind the bridge object.
        program, ctl = self.launch(onboarded=True)
        messages = ["", "not json", "[]", "null", "42", '{"args":{}}', '{"name":5,"args":{}}',
                    '{"name":"open_settings"}', '{"name":"open_settings","args":{}', "{" * 100000]
        for raw in messages:
            with self.subTest(message=raw[:40]):
                script = (f"const h = window.webkit.messageHandlers.pebblo;"
                          f"const late = new Promise(r => setTimeout(() => r('pending'), 5000));"
                          f"return await Promise.race([late, h.postMessage({js(raw)})"
                          f".then(r => 'reply:' + typeof r, e => 'rejected')]);")
                outcome = ctl.eval("pet", script, timeout=10)
                self.assertNotEqual(outcome, "pending", "every message is answered")
                self.assertTrue(program.running)
        for value in ("{}", "[1]", "7"):  # values that are not strings
            with self.subTest(message=value):
                outcome = ctl.eval("pet", f"return await window.webkit.messageHandlers.pebblo"
                                          f".postMessage({value}).then(() => 'reply', () => 'rejected');")
                self.assertIn(outcome, ("reply", "rejected"))
        ctl.ping(timeout=5)
        self.assertTrue(program.running)

    def test_lone_surrogates_reach_the_argument_reader_and_deep_nesting_is_refused(self):
        program, ctl = self.launch(onboarded=True)
        lone = "invalid utf-16: lone surrogate found"
        calls = [
            ("show_speech_window", {"text": "ab\ud83d"}, invalid("text", "show_speech_window", lone)),
            ("handoff_speech_to_dialog", {"text": "\ud83d"}, invalid("text", "handoff_speech_to_dialog", lone)),
            ("set_secret", {"key": "e2e-lone", "value": "sk-\ud83d"}, invalid("value", "set_secret", lone)),
            ("show_speech_window", {"text": "ab\U0001F600"}, None),
            ("handoff_speech_to_dialog", {"text": "\U0001F600"}, None),
        ]
        for name, args, expected in calls:
            with self.subTest(name=name, args=ascii(args)):
                outcome = self.invoke(ctl, "pet", name, args)
                if expected is None:
                    self.assertEqual(outcome, {"settled": "resolved", "value": None})
                else:
                    self.check(outcome, expected, name)

        # Raw messages as a page script could post them, nested LEVELS deep where the payload goes.
        post = """
          const levels = LEVELS;
          const deep = "[".repeat(levels) + "]".repeat(levels);
          const raw = SHAPE.replace("DEEP", deep);
          const reply = await window.webkit.messageHandlers.pebblo.postMessage(raw);
          return JSON.parse(reply);
        """
        emit = '{"name":"event.emit","args":{"event":"e2e-deep","payload":DEEP}}'
        http = '{"name":"ai_http_post","args":{"payload":{"url":"http://127.0.0.1:9/v1","body":DEEP}}}'
        refused = {"ok": False, "error": "调用被拒绝：消息格式无效"}
        for command, shape, levels, is_refused in [("event.emit", emit, 100000, True),
                                                   ("ai_http_post", http, 200000, True),
                                                   ("event.emit", emit, 500, False),
                                                   ("ai_http_post", http, 500, False)]:
            with self.subTest(command=command, levels=levels):
                script = post.replace("LEVELS", str(levels)).replace("SHAPE", js(shape))
                reply = ctl.eval("pet", script, timeout=20)
                if is_refused:
                    self.assertEqual(reply, refused)
                else:
                    self.assertNotEqual(reply, refused)
                    self.assertIn("ok", reply)
                ctl.ping(timeout=5)
                self.assertTrue(program.running, "the program survived")
