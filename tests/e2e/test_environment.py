"""The test desktop itself: what the program's credential store and notifications rely on."""

import os
import subprocess
import unittest
from pathlib import Path

import case
from desktop import bus_name_has_owner


class TestDesktop(unittest.TestCase):
    def setUp(self):
        if case._desktop is None:
            self.skipTest("run through tests/e2e/run.py")
        self.env = case._desktop.env()

    def secret_tool(self, *args, secret=None):
        return subprocess.run(["secret-tool", *args], env=self.env, capture_output=True,
                              input=secret, text=True, timeout=10)

    def test_secrets_are_stored_in_the_persistent_login_keyring(self):
        stored = self.secret_tool("store", "--label", "e2e probe", "pebblo-e2e", "probe",
                                  secret="密钥-1")
        self.assertEqual(stored.returncode, 0, stored.stderr)
        self.addCleanup(self.secret_tool, "clear", "pebblo-e2e", "probe")
        found = self.secret_tool("lookup", "pebblo-e2e", "probe")
        self.assertEqual((found.returncode, found.stdout), (0, "密钥-1"), found.stderr)
        keyring = Path(os.environ["XDG_DATA_HOME"]) / "keyrings" / "login.keyring"
        self.assertTrue(keyring.is_file(), "the secret went to a session-only collection")

    def test_session_services_are_up(self):
        for name in ("org.freedesktop.secrets", "org.freedesktop.Notifications"):
            with self.subTest(name=name):
                self.assertTrue(bus_name_has_owner(name))
        self.assertIn("window id", case._desktop.xprop("-root", "_NET_SUPPORTING_WM_CHECK"))
