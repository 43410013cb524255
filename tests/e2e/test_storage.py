"""One web storage for all six windows, kept across a graceful quit and restart."""

from case import LABELS, ProgramCase
from control import js, wait_until

VALUE = "值 ✓ " + "x" * 1000

WATCH = """
  window.__e2eStorage = [];
  window.addEventListener("storage", (e) =>
    window.__e2eStorage.push({ key: e.key, oldValue: e.oldValue, newValue: e.newValue }));
  return true;
"""

HOOKED = "return !!window.__pebbloKeySync;"
ADD_IMAGE_MESSAGE = """
  window.__pebbloKeySync.store.getState().addMessage({ role: "user", content: TEXT,
    attachments: [{ id: "e2e-image", type: "image", name: "大图.png", dataUrl: URL, mimeType: "image/png" }] });
  return true;
"""
STORED_MESSAGES = """
  const raw = localStorage.getItem("pebblo-store");
  return raw === null ? [] : JSON.parse(raw).state.sessions.flatMap((s) => s.messages.map((m) => m.content));
"""


class TestStorage(ProgramCase):
    def test_a_write_in_one_window_raises_storage_in_the_others(self):
        program, ctl = self.launch(onboarded=True)
        others = [label for label in LABELS if label != "settings"]
        for label in LABELS:
            ctl.eval(label, WATCH)
        ctl.eval("settings", f'localStorage.setItem("e2e-key", {js(VALUE)}); return null;')
        expected = [{"key": "e2e-key", "oldValue": None, "newValue": VALUE}]
        for label in others:
            got = wait_until(lambda: ctl.eval(label, "return window.__e2eStorage;"), 5,
                             message=f"storage event in {label}")
            self.assertEqual(got, expected, label)
            self.assertEqual(ctl.eval(label, 'return localStorage.getItem("e2e-key");'), VALUE)
        self.assertEqual(ctl.eval("settings", "return window.__e2eStorage;"), [],
                         "the writer gets no event of its own")

    def test_stored_values_survive_a_graceful_quit_and_restart(self):
        program, ctl = self.launch(onboarded=True)
        ctl.eval("pet", f'localStorage.setItem("e2e-key", {js(VALUE)}); return null;')
        ctl.quit()
        self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
        ctl.close()
        program.stop()
        program, ctl = self.launch(program=program)
        for label in ("pet", "image-preview"):
            self.assertEqual(ctl.eval(label, 'return localStorage.getItem("e2e-key");'), VALUE, label)
        storage = program.app_data
        self.assertTrue(storage.is_dir(), "web storage lives in the application data folder")

    def test_a_change_right_before_a_quit_is_kept(self):
        # A chat message with a large image takes the network process a while to commit; the
        # quit comes at once, and the message must still be there after a restart.
        image = "data:image/png;base64," + "iVBORw0KGgo" * 55_000
        for trial in range(12):
            with self.subTest(trial=trial):
                text = f"退出前的消息 {trial}"
                with self.running(onboarded=True) as (program, ctl):
                    wait_until(lambda: ctl.eval("dialog", HOOKED), 30, message="the dialog's store")
                    ctl.eval("dialog", ADD_IMAGE_MESSAGE.replace("TEXT", js(text)).replace("URL", js(image)))
                    ctl.quit()
                    self.assertEqual(program.wait_exit(15), 0, program.stderr_text())
                with self.running(program=program) as (program, ctl):
                    self.assertIn(text, ctl.eval("pet", STORED_MESSAGES))
