#!/usr/bin/env python3
"""scripts/run in a fresh copy of the repository: the first run builds the UI and the program,
a run after it with nothing changed builds nothing, and a change to what the UI is built from
(a setting it reads from the environment, one of its files) builds the UI again.

The runs stop after the build (PEBBLO_RUN_BUILD_ONLY=1), so no display is needed. The copy
borrows this checkout's installed UI packages instead of installing them again.

    tests/scripts/test_run.py
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
# The first run builds the whole program; a slow machine under load takes a while.
RUN_LIMIT = 40 * 60


def tracked_files(root: Path) -> list[str]:
    out = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True, check=True)
    return [name for name in out.stdout.decode().split("\0") if name and (root / name).is_file()]


def fresh_copy(root: Path, target: Path) -> None:
    """The tracked files as a clone has them: every one written just now."""
    target.mkdir(parents=True)
    names = tracked_files(root)
    listing = subprocess.run(["tar", "-C", str(root), "--null", "-T", "-", "-cf", "-"],
                             input="\0".join(names).encode(), stdout=subprocess.PIPE, check=True).stdout
    subprocess.run(["tar", "-C", str(target), "-xf", "-", "--touch"], input=listing, check=True)
    # The packages were installed after the checkout, as scripts/run's own `npm ci` leaves them.
    modules = root / "ui" / "node_modules"
    (target / "ui" / "node_modules").symlink_to(modules)
    installed = (modules / ".package-lock.json").stat().st_mtime
    for name in ("package.json", "package-lock.json"):
        os.utime(target / "ui" / name, (installed - 60, installed - 60))


class TestRunScript(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        if not (ROOT / ".git").exists():
            raise unittest.SkipTest("not a git checkout: the fresh copy is made from its tracked files")
        if not (ROOT / "ui" / "node_modules" / ".package-lock.json").is_file():
            raise unittest.SkipTest("the UI's packages are not installed (npm --prefix ui ci)")
        cls.folder = Path(tempfile.mkdtemp(prefix="pebblo-run-"))
        cls.repo = cls.folder / "repo"
        cls.build = cls.folder / "build"
        fresh_copy(ROOT, cls.repo)

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_script(self, **env: str) -> str:
        environment = {k: v for k, v in os.environ.items()
                       if not k.startswith("VITE_") and k not in ("PEBBLO_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY")}
        environment.update(PEBBLO_RUN_BUILD_DIR=str(self.build), PEBBLO_RUN_BUILD_ONLY="1", **env)
        out = subprocess.run([str(self.repo / "scripts" / "run")], env=environment, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=RUN_LIMIT)
        self.assertEqual(out.returncode, 0, f"scripts/run failed:\n{out.stdout}\n{out.stderr}")
        return out.stdout + out.stderr

    def built(self) -> dict[str, int]:
        return {"ui": (self.repo / "ui" / "dist" / "index.html").stat().st_mtime_ns,
                "program": (self.build / "pebblo").stat().st_mtime_ns}

    def assert_builds(self, *, ui: bool, env: dict[str, str], what: str) -> None:
        before = self.built()
        output = self.run_script(**env)
        after = self.built()
        self.assertEqual(before["ui"] != after["ui"], ui, f"{what}: the UI {'not ' if ui else ''}built again:\n{output}")
        if not ui:
            self.assertEqual(before["program"], after["program"], f"{what}: the program was built again:\n{output}")
            self.assertIn("ninja: no work to do.", output, what)

    def test_runs_build_only_what_changed(self):
        self.run_script()
        source = self.repo / "ui" / "app" / "global.css"
        # In order: each run starts from what the one before it left.
        other_desktop = {"PEBBLO_DESKTOP": "windows"}
        server = {"VITE_PEBBLO_SERVER_URL": "https://server.example"}
        cases = [
            ("a second run", {}, None, False),
            ("a third run", {}, None, False),
            ("another desktop named in PEBBLO_DESKTOP", other_desktop, None, True),
            ("the same desktop again", other_desktop, None, False),
            ("a UI setting from the environment", server, None, True),
            ("a saved style sheet", server, source, True),
            ("the run after it", server, None, False),
        ]
        for what, env, touched, ui in cases:
            with self.subTest(what):
                if touched:
                    touched.write_text(touched.read_text() + "\n")
                self.assert_builds(ui=ui, env=env, what=what)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
