"""Events broadcast by the program reach the listeners of every page."""

from case import LABELS, ProgramCase
from control import js, wait_until

LISTEN = """
  window.__e2eEvents = window.__e2eEvents || {};
  const name = NAME;
  window.__e2eEvents[name] = [];
  await window.__PEBBLO_SHELL__.listen(name, (e) => window.__e2eEvents[name].push(e));
  return true;
"""
RECEIVED = "return (window.__e2eEvents || {})[NAME] || [];"


class TestEvents(ProgramCase):
    def listen_everywhere(self, ctl, name):
        for label in LABELS:
            self.assertTrue(ctl.eval(label, LISTEN.replace("NAME", js(name))))

    def received(self, ctl, label, name):
        return ctl.eval(label, RECEIVED.replace("NAME", js(name)))

    def wait_everywhere(self, ctl, name, expected):
        for label in LABELS:
            got = wait_until(lambda: self.received(ctl, label, name), 5,
                             message=f"{name} delivered to {label}")
            self.assertEqual(got, expected, label)

    def test_event_emit_reaches_every_page_including_the_caller(self):
        program, ctl = self.launch(onboarded=True)
        # Payload values that must arrive exactly as sent, text included as data, never as code.
        payloads = [{"n": 1, "text": "你好\u2028</script>\"'`${x}", "list": [None, True, 1.5]},
                    "quoted \"text\"", None, 0, [], {"nested": {"deep": [[[]]]}}]
        for i, payload in enumerate(payloads):
            with self.subTest(payload=payload):
                name = f"e2e-event-{i}"
                self.listen_everywhere(ctl, name)
                outcome = self.invoke(ctl, "dialog", "event.emit", {"event": name, "payload": payload})
                self.assertEqual(outcome, {"settled": "resolved", "value": None})
                self.wait_everywhere(ctl, name, [{"event": name, "payload": payload}])

    def test_unlisten_stops_delivery_to_that_page_only(self):
        program, ctl = self.launch(onboarded=True)
        self.listen_everywhere(ctl, "e2e-a")
        ctl.eval("pet", """
            const off = await window.__PEBBLO_SHELL__.listen("e2e-a", () => window.__e2eLate = true);
            off();
            return null;""")
        self.invoke(ctl, "settings", "event.emit", {"event": "e2e-a", "payload": 1})
        self.wait_everywhere(ctl, "e2e-a", [{"event": "e2e-a", "payload": 1}])
        self.assertIsNone(ctl.eval("pet", "return window.__e2eLate ?? null;"))

    def test_emit_store_updated_delivers_null_to_every_page(self):
        program, ctl = self.launch(onboarded=True)
        self.listen_everywhere(ctl, "store-updated")
        outcome = self.invoke(ctl, "settings", "emit_store_updated", {})
        self.assertEqual(outcome, {"settled": "resolved", "value": None})
        self.wait_everywhere(ctl, "store-updated", [{"event": "store-updated", "payload": None}])

    def test_open_todo_panel_tells_the_dialog_to_open_todo(self):
        program, ctl = self.launch(onboarded=True)
        self.listen_everywhere(ctl, "open-tab")
        self.show_or_skip(ctl, "dialog", "open_todo_panel", {})
        got = wait_until(lambda: self.received(ctl, "dialog", "open-tab"), 5, message="open-tab")
        self.assertEqual(got, [{"event": "open-tab", "payload": "todo"}])

    def test_an_event_sent_while_the_view_is_still_loading_reaches_it(self):
        # As soon as the dialog's page has the bridge, its view (loaded on demand) has usually
        # not drawn yet: a tray choice or shortcut right after the start lands in that moment.
        program, ctl = self.launch(onboarded=True, pages=False)
        wait_until(lambda: ctl.eval("dialog", "return typeof window.__PEBBLO_SHELL__ === 'object';"), 20,
                   message="the dialog's page has the bridge")
        self.invoke(ctl, "dialog", "event.emit", {"event": "open-tab", "payload": "todo"})
        program.wait_pages(ctl)
        selected = wait_until(lambda: ctl.eval(
            "dialog", "return document.querySelector('[role=\"tab\"][aria-selected=\"true\"]')?.textContent ?? null;"),
            10, message="a tab selected")
        self.assertIn("待办", selected)
