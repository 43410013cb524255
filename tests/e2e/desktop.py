"""The desktop the end-to-end suites and the start-up benchmark run the program on.

Everything here is started by the test scripts, never by the program: a private HOME and
XDG folders in a temporary directory, a D-Bus session (`dbus-run-session`, entered by
`in_private_session`), Xvfb on a free display, openbox, gnome-keyring's secret service
unlocked from a pipe, and a notification service; on request (`compositing`) xcompmgr, the
compositing manager an ordinary desktop has. The WebKit switches that running as root
under Xvfb needs live in `program_env` only.
"""

from __future__ import annotations

import contextlib
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Optional

SCREEN = (1600, 1000)
LOGIN_COLLECTION = "/org/freedesktop/secrets/collection/login"
NOTIFICATION_DAEMON = "/usr/lib/notification-daemon/notification-daemon"
INNER_MARK = "PEBBLO_E2E_SESSION_ROOT"

# Variables of the caller's desktop that must not leak into the private one.
_FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
            "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "GNOME_KEYRING_CONTROL",
            "SSH_AUTH_SOCK", "SESSION_MANAGER", "GDK_BACKEND", "GTK_MODULES", "PEBBLO_TEST_CONTROL",
            "PEBBLO_TEST_FAIL_CONTEXT", "PEBBLO_BENCH_SEPARATE_PROCESSES")


class DesktopError(RuntimeError):
    pass


def private_dirs(root: Path) -> dict[str, str]:
    """HOME and the XDG base folders below `root`; the runtime folder is 0700 as the
    basedir rules demand (gnome-keyring and dbus refuse a looser one)."""
    dirs = {
        "HOME": root / "home",
        "XDG_DATA_HOME": root / "home" / ".local" / "share",
        "XDG_CONFIG_HOME": root / "home" / ".config",
        "XDG_CACHE_HOME": root / "home" / ".cache",
        "XDG_RUNTIME_DIR": root / "runtime",
    }
    for path in dirs.values():
        path.mkdir(parents=True, exist_ok=True)
    os.chmod(dirs["XDG_RUNTIME_DIR"], 0o700)
    return {k: str(v) for k, v in dirs.items()}


def in_private_session(argv: list[str], timeout: float, keep: bool = False) -> int:
    """Runs `argv` (a Python entry point that calls `Desktop`) inside a fresh D-Bus session
    with a private HOME and XDG folders; returns its exit status. The temporary folder is
    removed afterwards unless `keep`."""
    root = Path(tempfile.mkdtemp(prefix="pebblo-e2e-"))
    env = {k: v for k, v in os.environ.items() if k not in _FOREIGN}
    env.update(private_dirs(root))
    env[INNER_MARK] = str(root)
    env.setdefault("LANG", "C.UTF-8")
    env["NO_AT_BRIDGE"] = "1"  # no accessibility bus: it only adds start-up time and noise
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    proc = subprocess.Popen(["dbus-run-session", "--", *argv], env=env, stdin=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        print(f"the session did not end within {timeout:.0f} s; stopping it", file=sys.stderr)
        return 124
    except KeyboardInterrupt:
        return 130
    finally:
        if proc.poll() is None:
            _kill_group(proc)
        if keep:
            print(f"kept the test folder {root}", file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)


def session_root() -> Path:
    value = os.environ.get(INNER_MARK)
    if not value:
        raise DesktopError("not inside the private session (run through in_private_session)")
    return Path(value)


def _kill_group(proc: subprocess.Popen) -> None:
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass


def bus_name_has_owner(name: str) -> bool:
    out = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus", "--method",
         "org.freedesktop.DBus.NameHasOwner", name],
        capture_output=True, text=True, timeout=5)
    return out.returncode == 0 and "true" in out.stdout


def wait_bus_name(name: str, present: bool, timeout: float) -> None:
    deadline = time.monotonic() + timeout
    while bus_name_has_owner(name) != present:
        if time.monotonic() >= deadline:
            state = "appear" if present else "go away"
            raise DesktopError(f"D-Bus name {name} did not {state} within {timeout:g} s")
        time.sleep(0.05)


def _selection_has_owner(display_name: str, selection: bytes) -> bool:
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise DesktopError(f"cannot open display {display_name}")
    try:
        return x.XGetSelectionOwner(display, x.XInternAtom(display, selection, 0)) != 0
    finally:
        x.XCloseDisplay(display)


class Desktop:
    """Xvfb + openbox + keyring + notification service, inside the current D-Bus session."""

    def __init__(self, root: Path, screen: tuple[int, int] = SCREEN):
        self.root = root
        self.screen = screen
        self.logs = root / "desktop-logs"
        self.logs.mkdir(parents=True, exist_ok=True)
        self.display: Optional[str] = None
        self._procs: list[tuple[str, subprocess.Popen]] = []

    # ---- start and stop ---------------------------------------------------------------

    def start(self) -> "Desktop":
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise DesktopError("no D-Bus session: run inside dbus-run-session")
        try:
            self._start_xvfb()
            self._start_openbox()
            self._start_keyring()
            self._start_notifications()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self) -> None:
        for name, proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
        self._procs.clear()

    def __enter__(self) -> "Desktop":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    @contextlib.contextmanager
    def compositing(self):
        """xcompmgr for the length of the block: programs started inside it find a
        composited screen. The block is entered once the manager owns the screen."""
        proc = self._spawn("xcompmgr", ["xcompmgr"])
        try:
            self._wait("xcompmgr", self.is_composited)
            yield
        finally:
            self._procs.remove(("xcompmgr", proc))
            proc.terminate()
            proc.wait(timeout=5)
            self._wait("xcompmgr's end", lambda: not self.is_composited())

    def is_composited(self) -> bool:
        """A compositing manager owns the screen's selection, as toolkits check it."""
        return _selection_has_owner(self.display or "", b"_NET_WM_CM_S0")

    def check_alive(self) -> None:
        for name, proc in self._procs:
            if proc.poll() is not None:
                raise DesktopError(f"{name} ended with status {proc.returncode}; see {self.logs}")

    # ---- environment for programs on this desktop -------------------------------------

    def env(self) -> dict[str, str]:
        env = dict(os.environ)
        env["DISPLAY"] = self.display or ""
        return env

    def program_env(self) -> dict[str, str]:
        """The environment of the program under test: X11 through GDK, and WebKit's
        switch for running as root under Xvfb (its bubblewrap sandbox does not start as
        root in a container). The DMA-BUF renderer stays on, as on a user's desktop: the
        see-through windows' compositing needs it, and without a GPU it renders in software."""
        env = self.env()
        env["GDK_BACKEND"] = "x11"
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        env["NO_AT_BRIDGE"] = "1"
        return env

    def xprop(self, *args: str) -> str:
        out = subprocess.run(["xprop", *args], env=self.env(), capture_output=True, text=True,
                             timeout=5)
        return out.stdout if out.returncode == 0 else ""

    # ---- the pieces ---------------------------------------------------------------------

    def _spawn(self, name: str, argv: list[str], env: Optional[dict] = None,
               stdin=subprocess.DEVNULL) -> subprocess.Popen:
        log = open(self.logs / f"{name}.log", "wb")
        proc = subprocess.Popen(argv, env=env or self.env(), stdin=stdin, stdout=log,
                                stderr=subprocess.STDOUT)
        log.close()
        self._procs.append((name, proc))
        return proc

    def _start_xvfb(self) -> None:
        # -displayfd lets Xvfb pick a free display and say which once it accepts clients.
        read_end, write_end = os.pipe()
        w, h = self.screen
        log = open(self.logs / "xvfb.log", "wb")
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{w}x{h}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        os.close(write_end)
        self._procs.append(("Xvfb", proc))
        data = b""
        deadline = time.monotonic() + 15
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or proc.poll() is not None:
                    raise DesktopError(f"Xvfb did not start; see {self.logs / 'xvfb.log'}")
                ready, _, _ = select.select([read_end], [], [], left)
                if ready:
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        raise DesktopError(f"Xvfb did not start; see {self.logs / 'xvfb.log'}")
                    data += chunk
        finally:
            os.close(read_end)
        self.display = ":" + data.decode().strip()

    def _start_openbox(self) -> None:
        self._spawn("openbox", ["openbox", "--sm-disable"])
        self._wait("openbox", lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"))

    def _start_keyring(self) -> None:
        # The password comes from a pipe, so the login keyring is created and unlocked with
        # no prompt; --foreground keeps the daemon our child so that stop() ends it.
        proc = self._spawn("gnome-keyring",
                           ["gnome-keyring-daemon", "--unlock", "--foreground", "--components=secrets"],
                           stdin=subprocess.PIPE)
        assert proc.stdin is not None
        proc.stdin.write(b"pebblo-e2e")
        proc.stdin.close()
        self._wait("gnome-keyring", lambda: bus_name_has_owner("org.freedesktop.secrets"))
        self._ensure_default_login_collection()

    def _secret_service(self, method: str, *args: str) -> str:
        out = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
             "--object-path", "/org/freedesktop/secrets", "--method",
             f"org.freedesktop.Secret.Service.{method}", *args],
            env=self.env(), capture_output=True, text=True, timeout=10)
        if out.returncode != 0:
            raise DesktopError(f"Secret Service {method} failed: {out.stderr.strip()}")
        return out.stdout

    def _ensure_default_login_collection(self) -> None:
        """libsecret stores into the "default" alias; unless that is the persistent login
        collection, stored secrets would land in the session collection and vanish."""
        if LOGIN_COLLECTION in self._secret_service("ReadAlias", "default"):
            return
        self._secret_service("SetAlias", "default", LOGIN_COLLECTION)
        if LOGIN_COLLECTION not in self._secret_service("ReadAlias", "default"):
            raise DesktopError("the keyring has no default login collection")

    def stop_notifications(self) -> None:
        """Takes the notification service off the bus, as on a desktop without one."""
        for name, proc in list(self._procs):
            if name == "notification-daemon":
                proc.terminate()
                proc.wait(timeout=5)
                self._procs.remove((name, proc))
        self._wait("notification-daemon gone", lambda: not bus_name_has_owner("org.freedesktop.Notifications"))

    def start_notifications(self) -> None:
        """Puts the notification service back; nothing when it runs."""
        if not any(name == "notification-daemon" for name, _ in self._procs):
            self._start_notifications()

    def _start_notifications(self) -> None:
        self._spawn("notification-daemon", [NOTIFICATION_DAEMON])
        self._wait("notification-daemon",
                   lambda: bus_name_has_owner("org.freedesktop.Notifications"))

    def _wait(self, name: str, ready, timeout: float = 15.0) -> None:
        deadline = time.monotonic() + timeout
        while not ready():
            self.check_alive()
            if time.monotonic() >= deadline:
                raise DesktopError(f"{name} did not come up within {timeout:g} s; see {self.logs}")
            time.sleep(0.05)
