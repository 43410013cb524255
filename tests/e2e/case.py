"""The base of every end-to-end test: a fresh program per test on the shared test desktop,
killed at the end, and the helpers the suites share."""

from __future__ import annotations

import contextlib
import itertools
import json
import re
import subprocess
import unittest
from pathlib import Path
from typing import Any, Optional, Sequence

from control import Control, js, wait_until
from desktop import Desktop
from program import LABELS, Program

NOT_YET_AVAILABLE = "该功能尚未提供："

_desktop: Optional[Desktop] = None
_executable: Optional[str] = None
_cases = itertools.count(1)


def configure(desktop: Desktop, executable: str) -> None:
    global _desktop, _executable
    _desktop, _executable = desktop, executable


class ProgramCase(unittest.TestCase):
    maxDiff = None

    def setUp(self) -> None:
        if _desktop is None or _executable is None:
            raise unittest.SkipTest("run through tests/e2e/run.py")
        self.desktop = _desktop
        self.programs: list[Program] = []
        # Registered first, so it runs last: after every program of the test has stopped.
        self.addCleanup(self._check_no_critical_lines)

    def _check_no_critical_lines(self) -> None:
        lines = [line for program in self.programs for line in program.critical_lines()]
        if lines:
            self.fail("the program printed critical lines:\n" + "\n".join(lines))

    # ---- programs ---------------------------------------------------------------------

    def new_program(self) -> Program:
        assert _desktop is not None and _executable is not None
        # Short folder names: the control socket's path must fit in sun_path (107 bytes).
        folder = _desktop.root / "cases" / f"{next(_cases):03d}"
        program = Program(_desktop, _executable, folder)
        (folder / "test.txt").write_text(self.id() + "\n")
        self.programs.append(program)
        self.addCleanup(program.stop)
        return program

    def launch(self, *, onboarded: bool = False, args: Sequence[str] = (),
               program: Optional[Program] = None, pages: bool = True,
               env: Optional[dict] = None) -> tuple[Program, Control]:
        """Starts the program (with the onboarding marker when `onboarded`), waits until
        setup has run and, with `pages`, until all six pages have loaded."""
        program = program or self.new_program()
        if onboarded:
            program.create_marker()
        program.start(args, extra_env=env)
        ctl = program.connect()
        self.addCleanup(ctl.close)
        if pages:
            program.wait_pages(ctl)
        return program, ctl

    @contextlib.contextmanager
    def running(self, **launch_args):
        """`launch` for one sub-case: the program is stopped when the block ends, also when
        it fails, so the next sub-case is never taken for a second launch."""
        program = launch_args.pop("program", None) or self.new_program()
        try:
            program, ctl = self.launch(program=program, **launch_args)
            try:
                yield program, ctl
            finally:
                ctl.close()
        finally:
            program.stop()

    # ---- window facts -----------------------------------------------------------------

    @staticmethod
    def visible_labels(ctl: Control) -> list[str]:
        return [w["label"] for w in ctl.windows() if w.get("exists") and w.get("visible")]

    def wait_visible(self, ctl: Control, label: str, visible: bool = True, timeout: float = 5.0) -> dict:
        return wait_until(lambda: next((w for w in ctl.windows()
                                        if w["label"] == label and w.get("exists")
                                        and w.get("visible") == visible), None),
                          timeout, message=f"{label} {'visible' if visible else 'hidden'}")

    def wait_focused(self, ctl: Control, label: str, timeout: float = 5.0) -> dict:
        # A show is answered at once; the focus arrives later, from the window manager.
        return wait_until(lambda: next((w for w in ctl.windows()
                                        if w["label"] == label and w.get("exists") and w.get("focused")), None),
                          timeout, message=f"{label} focused")

    def net_wm_state(self, xid: int) -> set[str]:
        out = self.desktop.xprop("-id", str(xid), "_NET_WM_STATE")
        _, _, atoms = out.partition("=")
        return {a.strip() for a in atoms.split(",") if a.strip()}

    def active_xid(self) -> int:
        out = self.desktop.xprop("-root", "_NET_ACTIVE_WINDOW")
        m = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
        return int(m.group(1), 16) if m else 0

    def wm_name(self, xid: int) -> str:
        out = self.desktop.xprop("-id", str(xid), "_NET_WM_NAME")
        _, _, value = out.partition("=")
        value = value.strip()
        return json.loads(value) if value.startswith('"') else value

    def wm_close(self, xid: int) -> None:
        """Asks the window manager to close the window, as its title-bar button does."""
        self.assertNotEqual(xid, 0, "the window has no X11 window")
        subprocess.run(["wmctrl", "-i", "-c", hex(xid)], env=self.desktop.env(), check=True,
                       timeout=5, capture_output=True)

    # ---- the bridge, from inside a page -----------------------------------------------

    def invoke(self, ctl: Control, window: str, name: Any, args: Any = None,
               omit_args: bool = False, timeout: float = 10.0) -> dict:
        """Calls `window.__PEBBLO_SHELL__.invoke(name, args)` in the page and tells how its
        promise settled: {"settled": "resolved", "value": …} or {"settled": "rejected",
        "type": typeof reason, "error": text}; "pending" when it has not settled in time."""
        call = f"shell.invoke({js(name)})" if omit_args else f"shell.invoke({js(name)}, {js(args)})"
        limit_ms = int((timeout - 2) * 1000)
        script = f"""
            const shell = window.__PEBBLO_SHELL__;
            const settled = (async () => {{
              try {{ return {{ settled: "resolved", value: await {call} }}; }}
              catch (e) {{
                return {{ settled: "rejected", type: typeof e,
                          error: typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e) }};
              }}
            }})();
            const late = new Promise(r => setTimeout(() => r({{ settled: "pending" }}), {limit_ms}));
            return await Promise.race([settled, late]);
        """
        return ctl.eval(window, script, timeout=timeout)

    def assertRejected(self, outcome: dict, text: Optional[str] = None,
                       prefix: Optional[str] = None, msg: str = "") -> None:
        self.assertEqual(outcome.get("settled"), "rejected", f"{msg}: {outcome}")
        self.assertEqual(outcome.get("type"), "string", f"{msg}: the rejection is the text itself")
        if text is not None:
            self.assertEqual(outcome["error"], text, msg)
        if prefix is not None:
            self.assertTrue(outcome["error"].startswith(prefix), f"{msg}: {outcome['error']!r}")

    def assertReachedBody(self, outcome: dict, command: str, msg: str = "") -> None:
        """The call passed the argument reader: it resolved, or the body said that it is not
        there yet."""
        if outcome.get("settled") == "resolved":
            return
        self.assertEqual(outcome, {"settled": "rejected", "type": "string",
                                   "error": NOT_YET_AVAILABLE + command}, msg)

    def show_or_skip(self, ctl: Control, label: str, command: str, args: dict) -> None:
        """Shows a window through its own command; skips the test while that command's body
        is not there yet."""
        outcome = self.invoke(ctl, "pet", command, args)
        if outcome == {"settled": "rejected", "type": "string", "error": NOT_YET_AVAILABLE + command}:
            self.skipTest(f"{command} is not available yet")
        self.assertEqual(outcome, {"settled": "resolved", "value": None}, command)
        self.wait_visible(ctl, label)


__all__ = ["ProgramCase", "configure", "LABELS", "NOT_YET_AVAILABLE", "Path"]
