"""One run of the program under test: its own data folders, control socket, process group
and captured standard error."""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Optional, Sequence

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from control import Control, ControlClosed, ControlError, ControlTimeout, wait_until  # noqa: E402
from desktop import Desktop, bus_name_has_owner  # noqa: E402

APP_ID = "com.pebblo.app"
LABELS = ["pet", "onboarding", "dialog", "speech", "settings", "image-preview"]


class Program:
    """The program with a fresh set of data folders. `start` may be called again after the
    previous run has ended, keeping the folders (a restart)."""

    def __init__(self, desktop: Desktop, executable: str, folder: Path):
        self.desktop = desktop
        self.executable = executable
        self.folder = folder
        self.data_home = folder / "data"
        self.config_home = folder / "config"
        self.cache_home = folder / "cache"
        for d in (self.data_home, self.config_home, self.cache_home):
            d.mkdir(parents=True, exist_ok=True)
        self.control_path = folder / "control.sock"
        assert len(os.fsencode(self.control_path)) < 108, f"{self.control_path} is too long for a socket"
        self.proc: Optional[subprocess.Popen] = None
        self.runs = 0
        self.stderr_path: Optional[Path] = None
        self.stderr_paths: list[Path] = []
        self.status_at_stop: Optional[str] = None

    # ---- files --------------------------------------------------------------------------

    @property
    def app_data(self) -> Path:
        return self.data_home / APP_ID

    @property
    def marker(self) -> Path:
        return self.app_data / ".onboarding_done"

    def create_marker(self) -> None:
        self.app_data.mkdir(parents=True, exist_ok=True)
        self.marker.write_bytes(b"1")

    # ---- process ------------------------------------------------------------------------

    def env(self, control: bool = True, extra: Optional[dict] = None) -> dict[str, str]:
        env = self.desktop.program_env()
        env["XDG_DATA_HOME"] = str(self.data_home)
        env["XDG_CONFIG_HOME"] = str(self.config_home)
        env["XDG_CACHE_HOME"] = str(self.cache_home)
        if control:
            env["PEBBLO_TEST_CONTROL"] = str(self.control_path)
        else:
            env.pop("PEBBLO_TEST_CONTROL", None)
        env.update(extra or {})
        return env

    def start(self, args: Sequence[str] = (), extra_env: Optional[dict] = None,
              control: bool = True) -> "Program":
        assert not self.running, "the previous run is still going"
        self.runs += 1
        self.status_at_stop = None
        self.stderr_path = self.folder / f"run-{self.runs}.stderr"
        self.stderr_paths.append(self.stderr_path)
        if self.control_path.exists():
            self.control_path.unlink()
        with open(self.stderr_path, "wb") as err, open(self.folder / f"run-{self.runs}.stdout", "wb") as out:
            self.proc = subprocess.Popen([self.executable, *args], env=self.env(control, extra_env),
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         cwd=self.folder, start_new_session=True)
        self.started_at = time.monotonic()
        return self

    @property
    def running(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    @property
    def pid(self) -> int:
        assert self.proc is not None
        return self.proc.pid

    def connect(self, timeout: float = 30.0) -> Control:
        """Connects to the control socket and waits until setup has run."""
        try:
            ctl = Control.connect(str(self.control_path), timeout=timeout, alive=lambda: self.running)
        except ControlClosed:
            status = self.proc.poll() if self.proc else None
            raise ControlClosed(f"the program ended with status {status} before it opened its "
                                f"control socket (a product build, or it failed to start)") from None
        try:
            ctl.ping(timeout=timeout)
        except BaseException:
            ctl.close()
            raise
        return ctl

    def wait_pages(self, ctl: Control, labels: Sequence[str] = LABELS, timeout: float = 30.0) -> None:
        """Waits until each page has loaded, has the shell's bridge object and has drawn its
        view (a view's code is loaded when its route is first drawn)."""
        script = ('return document.readyState === "complete" && '
                  'typeof window.__PEBBLO_SHELL__ === "object" && window.__PEBBLO_SHELL__ !== null && '
                  'document.documentElement.dataset.view !== undefined;')
        deadline = time.monotonic() + timeout

        def loaded(label: str) -> bool:
            # A web process still starting on a busy machine answers late; that is no answer yet.
            try:
                return ctl.eval(label, script, timeout=5)
            except ControlTimeout:
                return False

        for label in labels:
            try:
                wait_until(lambda: loaded(label), max(deadline - time.monotonic(), 0.1),
                           message=f"page of {label} loaded with the bridge")
            except AssertionError as e:
                raise AssertionError(f"{e}\npages: {self.page_states(ctl)}") from None

    def page_states(self, ctl: Control) -> dict:
        """Where each page stands, for failure messages."""
        states = {}
        for label in LABELS:
            try:
                states[label] = ctl.eval(label, "return [document.readyState, location.href];", timeout=3)
            except Exception as e:  # noqa: BLE001 - a description, whatever went wrong
                states[label] = repr(e)
        return states

    def signal(self, sig: int) -> None:
        assert self.proc is not None
        self.proc.send_signal(sig)

    def wait_exit(self, timeout: float) -> int:
        """The exit status, or AssertionError when the program is still running."""
        assert self.proc is not None
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program was still running after {timeout:g} s") from None
        self._end_group()
        return status

    def stop(self) -> None:
        """Kills the whole process group (the program and its WebKit processes) and waits
        until the application id is free again on the bus, so that the next program is not
        taken for a second launch."""
        if self.proc is None:
            return
        self._end_group()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        deadline = time.monotonic() + 10
        while bus_name_has_owner(APP_ID) and time.monotonic() < deadline:
            time.sleep(0.02)

    def _end_group(self) -> None:
        if self.proc is not None and self.status_at_stop is None:
            self.status_at_stop = self._ending()
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def second_launch(self, args: Sequence[str] = (), timeout: float = 15.0,
                      extra_env: Optional[dict] = None) -> tuple[int, str]:
        """Starts another copy with the same folders (and no control socket) and returns its
        exit status and standard error."""
        out = subprocess.run([self.executable, *args], env=self.env(control=False, extra=extra_env),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                             cwd=self.folder, start_new_session=True)
        return out.returncode, out.stderr.decode("utf-8", "replace")

    # ---- standard error -----------------------------------------------------------------

    def stderr_text(self) -> str:
        if self.stderr_path is None or not self.stderr_path.exists():
            return ""
        return self.stderr_path.read_text("utf-8", "replace")

    def stderr_lines(self) -> list[str]:
        return [line for line in self.stderr_text().splitlines() if line.strip()]

    def critical_lines(self) -> list[str]:
        """GLib's and GTK's critical lines ("Gdk-CRITICAL **: …") of every run: each one is a
        failed check inside the toolkit, so a test whose program printed one fails."""
        lines = []
        for path in self.stderr_paths:
            text = path.read_text("utf-8", "replace") if path.exists() else ""
            lines += [f"{path.name}: {line}" for line in text.splitlines() if "-CRITICAL **" in line]
        return lines

    def _ending(self) -> str:
        status = self.proc.poll() if self.proc else None
        return "still running" if status is None else f"ended by itself with status {status}"

    def report(self) -> str:
        if self.proc is None:
            ending = "never started"
        elif self.status_at_stop is not None:
            ending = f"{self.status_at_stop} when the test stopped it"
        else:
            ending = self._ending()
        parts = [f"--- last run: {ending} ---"]
        for path in self.stderr_paths:
            text = path.read_text("utf-8", "replace") if path.exists() else ""
            parts.append(f"--- {path.name} ({len(text)} chars) ---\n{text.rstrip()}")
        return "\n".join(parts)


def eval_quiet(ctl: Control, label: str, script: str, timeout: float = 5.0):
    """eval that answers None instead of raising, for checks made while a window may go away."""
    try:
        return ctl.eval(label, script, timeout=timeout)
    except ControlError:
        return None
