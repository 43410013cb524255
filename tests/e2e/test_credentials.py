"""The credential commands against a keyring that stalls or is locked: a write never loses
the stored key, and a locked keyring is a failed read, not a missing key."""

from __future__ import annotations

import re
import signal
import socket
import struct
import time

from control import js, wait_until
from desktop import LOGIN_COLLECTION
from test_keys_and_pet import NULL, KeyringCase, resolved

# Starts a call in the page and leaves its outcome in window.__e2eOutcome.
START = """
  window.__e2eOutcome = null;
  window.__PEBBLO_SHELL__.invoke(NAME, ARGS).then(
    (v) => { window.__e2eOutcome = { settled: "resolved", value: v }; },
    (e) => { window.__e2eOutcome = { settled: "rejected", error: e }; });
  return true;
"""

GLIB_NOISE = re.compile(r"-(CRITICAL|WARNING) \*\*")


class CredentialCase(KeyringCase):
    def start(self, ctl, label, name, args):
        self.assertTrue(ctl.eval(label, START.replace("NAME", js(name)).replace("ARGS", js(args))))

    def outcome(self, ctl, label, timeout=15.0):
        return wait_until(lambda: ctl.eval(label, "return window.__e2eOutcome;"), timeout,
                          message=f"the call in {label} settled")

    def assertNoGlibNoise(self, program):
        noise = [line for line in program.stderr_lines() if GLIB_NOISE.search(line)]
        self.assertEqual(noise, [], program.stderr_text())

    def keyring_daemon(self):
        return next(proc for name, proc in self.desktop._procs if name == "gnome-keyring")

    def lock_login(self):
        self.desktop._secret_service("Lock", f"['{LOGIN_COLLECTION}']")
        self.addCleanup(self.unlock_login)

    def unlock_login(self) -> bool:
        """Unlocks with the login password through the daemon's control socket, as a login
        does: the Secret Service itself would only ask a prompter, and this session has none."""
        password = b"pebblo-e2e"
        path = self.desktop.env()["XDG_RUNTIME_DIR"] + "/keyring/control"
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(5)
            sock.connect(path)
            sock.sendall(b"\0" + struct.pack(">III", 12 + len(password), 1, len(password)) + password)
            return sock.recv(8) == struct.pack(">II", 8, 0)


class TestWriteOrder(CredentialCase):
    def test_a_write_cut_short_by_the_time_limit_keeps_the_old_or_the_new_key(self):
        # The daemon is stopped while the write is on its way and continued this long after
        # the call: well before the limit, in the last few milliseconds before it (where a
        # write that removed before it stored lost both keys), and after it.
        target = "pebblo/order"
        self.forget(target)
        program, ctl = self.launch(onboarded=True)
        daemon = self.keyring_daemon()
        for delay in (9.9, 9.97, 9.99, 9.997, 10.05):
            with self.subTest(delay=delay):
                self.assertEqual(self.invoke(ctl, "settings", "set_secret", {"key": "order", "value": "sk-OLD"}), NULL)
                daemon.send_signal(signal.SIGSTOP)
                try:
                    started = time.monotonic()
                    self.start(ctl, "settings", "set_secret", {"key": "order", "value": "sk-NEW"})
                    time.sleep(max(0.0, started + delay - time.monotonic()))
                finally:
                    daemon.send_signal(signal.SIGCONT)
                written = self.outcome(ctl, "settings")
                if written["settled"] == "rejected":
                    self.assertEqual(written["error"], "写入系统凭据失败：19")
                    expected = ("sk-OLD", "sk-NEW")
                else:
                    self.assertEqual(written, NULL)
                    expected = ("sk-NEW",)
                read = self.invoke(ctl, "settings", "get_secret", {"key": "order"}, timeout=15)
                self.assertEqual(read["settled"], "resolved", read)
                self.assertIn(read["value"], expected, written)
        self.assertNoGlibNoise(program)


class TestLockedKeyring(CredentialCase):
    def test_a_locked_keyring_fails_every_call_until_it_is_unlocked(self):
        self.forget("pebblo/locked")
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "set_secret", {"key": "locked", "value": "sk-KEPT"}), NULL)
        self.lock_login()
        # No prompter can open the keyring here, so each unlock the call asks for fails.
        cases = [
            ("get_secret", {"key": "locked"}, "读取系统凭据失败："),
            ("set_secret", {"key": "locked", "value": "sk-LOST"}, "写入系统凭据失败："),
            ("delete_secret", {"key": "locked"}, "删除系统凭据失败："),
        ]
        for name, args, prefix in cases:
            with self.subTest(command=name):
                outcome = self.invoke(ctl, "pet", name, args)
                self.assertRejected(outcome, prefix=prefix)
                self.assertRegex(outcome["error"], r"：\d+$")
        self.assertTrue(self.unlock_login())
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "locked"}), resolved("sk-KEPT"))
        self.assertNoGlibNoise(program)
