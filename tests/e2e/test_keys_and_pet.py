"""API keys in the system keyring, kept in step across the six windows, and the pet and
speech window commands, driven from real pages."""

from __future__ import annotations

import os
import signal
import subprocess
import time

from case import LABELS, ProgramCase
from control import js, wait_until

NULL = {"settled": "resolved", "value": None}


def resolved(value):
    return {"settled": "resolved", "value": value}


class KeyringCase(ProgramCase):
    def secret_tool(self, *args: str, secret: bytes | None = None) -> subprocess.CompletedProcess:
        return subprocess.run(["secret-tool", *args], env=self.desktop.env(), input=secret,
                              capture_output=True, timeout=10)

    def outside_lookup(self, target: str) -> bytes | None:
        """The bytes another program reads for the target; None when there is no item."""
        found = self.secret_tool("lookup", "target", target)
        return found.stdout if found.returncode == 0 else None

    def outside_store(self, target: str, secret: bytes) -> None:
        stored = self.secret_tool("store", "--label", target, "target", target, secret=secret)
        self.assertEqual(stored.returncode, 0, stored.stderr)
        self.addCleanup(self.secret_tool, "clear", "target", target)

    def keyring_daemon(self) -> subprocess.Popen:
        return next(proc for name, proc in self.desktop._procs if name == "gnome-keyring")


class TestCredentialStore(KeyringCase):
    def test_a_secret_round_trips_through_the_keyring(self):
        program, ctl = self.launch(onboarded=True)
        self.addCleanup(self.secret_tool, "clear", "target", "pebblo/k")
        self.assertEqual(self.invoke(ctl, "settings", "set_secret", {"key": "k", "value": "秘密😀"}), NULL)
        self.assertEqual(self.outside_lookup("pebblo/k").decode("utf-16-le"), "秘密😀")
        self.assertEqual(self.invoke(ctl, "dialog", "get_secret", {"key": "k"}), resolved("秘密😀"))
        for _ in range(2):
            self.assertEqual(self.invoke(ctl, "dialog", "delete_secret", {"key": "k"}), NULL)
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "k"}), NULL)
        self.assertIsNone(self.outside_lookup("pebblo/k"))
