"""API keys in the system keyring, kept in step across the six windows, and the pet and
speech window commands, driven from real pages."""

from __future__ import annotations

import contextlib
import json
import signal
import subprocess
import threading
import time
from pathlib import Path

import case
from case import LABELS, ProgramCase
from control import js, wait_until
from desktop import Desktop, session_root
from program import Program

NULL = {"settled": "resolved", "value": None}
DEFAULT_KEY = "ai-profile:default-ai-profile:api-key"
DEFAULT_TARGET = "pebblo/" + DEFAULT_KEY


def resolved(value):
    return {"settled": "resolved", "value": value}


def when(value, test):
    return value if test(value) else None


# What a window holds in memory. Test builds hand the store to the suites (state/keysTestHook.ts).
HELD = """
  const h = window.__pebbloKeySync;
  if (!h) return null;
  const s = h.store.getState().settings;
  return { flat: s.apiKey, profiles: s.aiProfiles.map((p) => [p.id, p.apiKey]) };
"""

# The settings window's save, in the order its page runs it.
SAVE = """
  const h = window.__pebbloKeySync;
  h.store.getState().updateSettings(PATCH);
  await h.deleteRemovedProfileKeys(h.store.getState().settings);
  await h.writeAllKeys(h.store.getState().settings);
  h.emitStoreUpdated();
  return true;
"""

WATCH_STORAGE = """
  window.__e2eStorage = 0;
  window.addEventListener("storage", () => window.__e2eStorage++);
  return true;
"""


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

    def forget(self, *targets: str) -> None:
        """No item of these targets before the test and none after it."""
        for target in targets:
            self.secret_tool("clear", "target", target)
            self.addCleanup(self.secret_tool, "clear", "target", target)

    @contextlib.contextmanager
    def keyring_paused(self):
        """The keyring daemon stopped (SIGSTOP): it takes calls and never answers them."""
        daemon = next(proc for name, proc in self.desktop._procs if name == "gnome-keyring")
        daemon.send_signal(signal.SIGSTOP)
        try:
            yield
        finally:
            daemon.send_signal(signal.SIGCONT)

    def held(self, ctl, label):
        return ctl.eval(label, HELD)

    def wait_held(self, ctl, labels, flat, timeout=2.0):
        for label in labels:
            wait_until(lambda: when(self.held(ctl, label), lambda h: h and h["flat"] == flat
                                    and all(k == flat for _, k in h["profiles"])),
                       timeout, message=f"{label} holds {flat!r}")

    def save(self, ctl, patch, label="settings"):
        self.assertTrue(ctl.eval(label, SAVE.replace("PATCH", js(patch))))

    def launch_with_hooks(self):
        program, ctl = self.launch(onboarded=True)
        for label in LABELS:
            wait_until(lambda: self.held(ctl, label), 10, message=f"the key sync of {label}")
        return program, ctl


class TestCredentialStore(KeyringCase):
    def test_a_secret_round_trips_through_the_keyring(self):
        self.forget("pebblo/k")
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "settings", "set_secret", {"key": "k", "value": "秘密😀"}), NULL)
        self.assertEqual(self.outside_lookup("pebblo/k").decode("utf-16-le"), "秘密😀")
        self.assertEqual(self.invoke(ctl, "dialog", "get_secret", {"key": "k"}), resolved("秘密😀"))
        for _ in range(2):
            self.assertEqual(self.invoke(ctl, "dialog", "delete_secret", {"key": "k"}), NULL)
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "k"}), NULL)
        self.assertIsNone(self.outside_lookup("pebblo/k"))

    def test_blank_and_spaced_key_names(self):
        self.forget("pebblo/ k ", "pebblo/k")
        program, ctl = self.launch(onboarded=True)
        self.assertRejected(self.invoke(ctl, "pet", "set_secret", {"key": "\u3000", "value": "v"}),
                            "凭据名称不能为空")
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "  "}), NULL)
        self.assertEqual(self.invoke(ctl, "pet", "delete_secret", {"key": "  "}), NULL)
        self.assertEqual(self.invoke(ctl, "pet", "set_secret", {"key": " k ", "value": "spaced"}), NULL)
        self.assertEqual(self.outside_lookup("pebblo/ k ").decode("utf-16-le"), "spaced")
        self.assertIsNone(self.outside_lookup("pebblo/k"))

    def test_arguments_are_checked_before_the_keyring(self):
        program, ctl = self.launch(onboarded=True)
        cases = [
            ({"key": 5, "value": "v"}, "invalid args `key` for command `set_secret`: "),
            ({"key": "k"}, "invalid args `value` for command `set_secret`: "),
        ]
        for args, prefix in cases:
            with self.subTest(args=args):
                self.assertRejected(self.invoke(ctl, "pet", "set_secret", args), prefix=prefix)

    def test_items_written_by_another_program_are_read_strictly(self):
        self.forget("pebblo/odd", "pebblo/lone", "pebblo/replaced")
        self.outside_store("pebblo/odd", b"a\x00b")
        self.outside_store("pebblo/lone", b"\x00\xd8")
        self.outside_store("pebblo/replaced", "旧".encode("utf-16-le"))
        program, ctl = self.launch(onboarded=True)
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "odd"}), resolved("a"))
        self.assertRejected(self.invoke(ctl, "pet", "get_secret", {"key": "lone"}),
                            "系统凭据解码失败：invalid utf-16: lone surrogate found")
        # Our write replaces the other program's item instead of standing beside it.
        self.assertEqual(self.invoke(ctl, "pet", "set_secret", {"key": "replaced", "value": "新"}), NULL)
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "replaced"}), resolved("新"))
        found = self.secret_tool("search", "--all", "target", "pebblo/replaced")
        self.assertEqual(found.stdout.decode("utf-8", "replace").count("label = "), 1,
                         found.stdout.decode("utf-8", "replace"))

    def test_a_keyring_that_does_not_answer_fails_the_call_without_freezing_a_window(self):
        program, ctl = self.launch(onboarded=True)
        start = """
          window.__e2eGot = null;
          window.__PEBBLO_SHELL__.invoke("get_secret", { key: "k" }).then(
            (v) => { window.__e2eGot = { value: v }; }, (e) => { window.__e2eGot = { error: e }; });
          return true;
        """
        waiting = ("dialog", "pet", "settings")
        with self.keyring_paused():
            started = time.monotonic()
            # Three calls behind one another: each is bounded from when it was made, not
            # from when the one before it gave up.
            for label in waiting:
                self.assertTrue(ctl.eval(label, start))
            # Meanwhile every window goes on answering: a blocked main loop would hold these
            # for the whole 10 s.
            for label in LABELS:
                before = time.monotonic()
                self.assertEqual(ctl.eval(label, "return 1 + 1;"), 2)
                self.assertLess(time.monotonic() - before, 3.0, label)
            before = time.monotonic()
            self.assertEqual(self.invoke(ctl, "pet", "hide_speech_window", {}), NULL)
            self.assertLess(time.monotonic() - before, 3.0)
            for label in waiting:
                got = wait_until(lambda: ctl.eval(label, "return window.__e2eGot;"), 15,
                                 message=f"the read of {label} failed")
                self.assertEqual(got, {"error": "读取系统凭据失败：19"}, label)
            elapsed = time.monotonic() - started
        self.assertLess(elapsed, 13.0)
        # The keyring answers again, and so does the program.
        self.assertEqual(self.invoke(ctl, "pet", "get_secret", {"key": "k"}, timeout=15), NULL)


class TestKeySync(KeyringCase):
    def test_a_save_reaches_every_window_and_the_keyring_and_a_clear_stays_cleared(self):
        self.forget(DEFAULT_TARGET)
        program, ctl = self.launch_with_hooks()
        self.save(ctl, {"apiKey": "sk-A"})
        self.wait_held(ctl, LABELS, "sk-A")
        self.assertEqual(self.outside_lookup(DEFAULT_TARGET).decode("utf-16-le"), "sk-A")

        # The dialog still holds sk-A when the settings window saves sk-B.
        self.assertEqual(self.held(ctl, "dialog")["flat"], "sk-A")
        self.save(ctl, {"apiKey": "sk-B"})
        self.wait_held(ctl, LABELS, "sk-B")
        wait_until(lambda: (self.outside_lookup(DEFAULT_TARGET) or b"").decode("utf-16-le") == "sk-B", 10,
                   message="sk-B in the keyring")
        for label in LABELS:
            self.assertEqual(self.held(ctl, label)["flat"], "sk-B", label)

        self.save(ctl, {"apiKey": ""})
        self.wait_held(ctl, LABELS, "")
        self.assertIsNone(self.outside_lookup(DEFAULT_TARGET))
        # Later signals of every kind bring nothing back.
        ctl.eval("pet", 'window.__pebbloKeySync.store.getState().addTodo("买牛奶"); return true;')
        ctl.eval("dialog", "window.__pebbloKeySync.emitStoreUpdated(); return true;")
        time.sleep(1.0)
        for label in LABELS:
            self.assertEqual(self.held(ctl, label)["flat"], "", label)
        self.assertIsNone(self.outside_lookup(DEFAULT_TARGET))

    def test_a_profile_added_while_another_window_waits_for_the_keyring_is_kept(self):
        self.forget(DEFAULT_TARGET)
        program, ctl = self.launch_with_hooks()
        self.save(ctl, {"apiKey": "sk-A"})
        self.wait_held(ctl, LABELS, "sk-A")
        reload = """
          window.__e2eLoaded = null;
          window.__pebbloKeySync.loadAllKeys().then(() => { window.__e2eLoaded = "done"; },
                                                    (e) => { window.__e2eLoaded = String(e); });
          return true;
        """
        profiles = "return window.__pebbloKeySync.store.getState().settings.aiProfiles.length;"
        with self.keyring_paused():
            self.assertTrue(ctl.eval("pet", reload))
            time.sleep(0.3)
            ctl.eval("settings", "window.__pebbloKeySync.store.getState().addAiProfile(); return true;")
            wait_until(lambda: ctl.eval("pet", profiles) == 2, 5, message="the pet sees the new profile")
            self.assertIsNone(ctl.eval("pet", "return window.__e2eLoaded;"), "the reads are still out")
        self.assertEqual(wait_until(lambda: ctl.eval("pet", "return window.__e2eLoaded;"), 10,
                                    message="the pet's reload"), "done")
        for label in LABELS:
            wait_until(lambda: ctl.eval(label, profiles) == 2, 10, message=f"two profiles in {label}")
        stored = ctl.eval("pet", 'return JSON.parse(localStorage.getItem("pebblo-store")).state.settings.aiProfiles.length;')
        self.assertEqual(stored, 2)

    def test_a_ticking_timer_writes_no_credential_and_an_idle_program_is_quiet(self):
        self.forget(DEFAULT_TARGET)
        program, ctl = self.launch_with_hooks()
        monitor = SecretWrites(self.desktop.env())
        self.addCleanup(monitor.stop)
        self.save(ctl, {"apiKey": "sk-B-e2e"})
        self.wait_held(ctl, LABELS, "sk-B-e2e")
        wait_until(lambda: monitor.count() > 0, 5, message="the save seen on the bus")

        monitor.reset()
        ctl.eval("dialog", "window.__pebbloKeySync.store.getState().startPomodoro(); return true;")
        for _ in range(10):
            ctl.eval("dialog", "window.__pebbloKeySync.store.getState().tickPomodoro(); return true;")
            time.sleep(1.0)
        ctl.eval("dialog", "window.__pebbloKeySync.store.getState().pausePomodoro(); return true;")
        time.sleep(1.0)
        self.assertEqual(monitor.count(), 0, monitor.lines)
        for label in LABELS:
            self.assertEqual(self.held(ctl, label)["flat"], "sk-B-e2e", label)

        for label in LABELS:
            ctl.eval(label, WATCH_STORAGE)
        time.sleep(10.0)
        for label in LABELS:
            self.assertEqual(ctl.eval(label, "return window.__e2eStorage;"), 0, label)
        self.assertEqual(monitor.count(), 0, monitor.lines)

        ctl.quit()
        self.assertEqual(program.wait_exit(10), 0, program.stderr_text())
        for needle in (b"sk-B-e2e", "sk-B-e2e".encode("utf-16-le")):
            hits = [str(p) for p in Path(program.app_data).rglob("*") if p.is_file() and needle in p.read_bytes()]
            self.assertEqual(hits, [], needle)

    def test_keys_are_read_again_only_when_the_stored_settings_change(self):
        self.forget(DEFAULT_TARGET)
        program, ctl = self.launch_with_hooks()
        reads = SecretReads(self.desktop.env())
        self.addCleanup(reads.stop)
        # Every window has made its first key load.
        last = -1
        deadline = time.monotonic() + 15
        while reads.count() != last and time.monotonic() < deadline:
            last = reads.count()
            time.sleep(1.0)
        # A store write once a second for 20 s that changes only the timer.
        ctl.eval("dialog", "window.__pebbloKeySync.store.getState().startPomodoro(); return true;")
        for second in range(20):
            if second == 2:
                reads.reset()
            ctl.eval("dialog", "window.__pebbloKeySync.store.getState().tickPomodoro(); return true;")
            time.sleep(1.0)
        ctl.eval("dialog", "window.__pebbloKeySync.store.getState().pausePomodoro(); return true;")
        time.sleep(1.0)
        self.assertEqual(reads.count(), 0, reads.lines)

        # The onboarding's setup step stores its choices and writes the key; its ready step
        # ends the onboarding. No save, no store-updated, no restart.
        self.assertTrue(ctl.eval("onboarding", """
          const h = window.__pebbloKeySync;
          h.store.getState().updateSettings({ apiKey: "sk-ant-e2e-onboarding-key", personality: "gentle",
                                              onboardingDone: false });
          await h.writeAllKeys(h.store.getState().settings);
          h.store.getState().updateSettings({ onboardingDone: true });
          return true;
        """))
        self.wait_held(ctl, LABELS, "sk-ant-e2e-onboarding-key", timeout=5.0)
        self.assertGreater(reads.count(), 0, "the windows read the new key")

        # The reset removes the keys and then writes the initial state.
        self.assertTrue(ctl.eval("settings", """
          const h = window.__pebbloKeySync;
          await h.deleteAllProfileKeys(h.store.getState().settings);
          h.store.getState().factoryReset();
          return true;
        """))
        self.wait_held(ctl, LABELS, "", timeout=5.0)
        self.assertIsNone(self.outside_lookup(DEFAULT_TARGET))


class SecretWrites:
    """Counts the item writes and deletions that reach the Secret Service, watched on the bus."""

    RULES: list[str] = ["type='method_call',interface='org.freedesktop.Secret.Collection',member='CreateItem'",
             "type='method_call',interface='org.freedesktop.Secret.Item',member='Delete'",
             "type='method_call',interface='org.freedesktop.Secret.Item',member='SetSecret'"]

    def __init__(self, env):
        self.lines: list[str] = []
        self._lock = threading.Lock()
        self._proc = subprocess.Popen(["dbus-monitor", "--session", *self.RULES], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        time.sleep(0.3)  # the monitor's match rules are in place

    def _read(self):
        assert self._proc.stdout is not None
        for line in self._proc.stdout:
            if line.startswith("method call"):
                with self._lock:
                    self.lines.append(line.strip())

    def count(self) -> int:
        with self._lock:
            return len(self.lines)

    def reset(self) -> None:
        with self._lock:
            self.lines.clear()

    def stop(self) -> None:
        self._proc.terminate()
        try:
            self._proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self._proc.kill()


class SecretReads(SecretWrites):
    """Counts the look-ups that reach the Secret Service: every credential read and removal
    searches for its item first."""

    RULES = ["type='method_call',interface='org.freedesktop.Secret.Service',member='SearchItems'",
             "type='method_call',interface='org.freedesktop.Secret.Service',member='GetSecrets'",
             "type='method_call',interface='org.freedesktop.Secret.Item',member='GetSecret'"]


class ScreenDesktop(Desktop):
    """An X screen of a given size with a window manager, inside the suite's D-Bus session
    (so the keyring and the notification service of the main test desktop serve it too)."""

    def start(self) -> "ScreenDesktop":
        try:
            self._start_xvfb()
            self._start_openbox()
        except BaseException:
            self.stop()
            raise
        return self

    def run(self, *argv: str) -> str:
        out = subprocess.run(list(argv), env=self.env(), capture_output=True, text=True, timeout=15)
        if out.returncode != 0:
            raise AssertionError(f"{argv}: {out.stderr.strip()}")
        return out.stdout


WATCH_SPEECH = """
  window.__e2eSpeech = [];
  await window.__PEBBLO_SHELL__.listen("speech-message", (e) => window.__e2eSpeech.push(e.payload));
  return true;
"""


SPEECH_LINE = "return document.querySelector('[data-testid=\"speech-line\"]')?.textContent ?? null;"

# As a pointer resting on the card would: the bubble then never closes by itself.
HOLD_BUBBLE = """
  const card = document.querySelector('[data-testid="speech-card"]');
  if (!card) return false;
  card.dispatchEvent(new MouseEvent("mouseover", { bubbles: true, relatedTarget: null }));
  return true;
"""


class PetScreenCase(ProgramCase):
    """The pet on a screen of its own size; one screen per test class."""

    SCREEN = (1920, 1080)
    MONITORS: list[list[str]] = []

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.screen = None
        if case._desktop is None:
            return
        w, h = cls.SCREEN
        cls.screen = ScreenDesktop(session_root() / f"screen-{cls.__name__}", (w, h)).start()
        for monitor in cls.MONITORS:
            cls.screen.run("xrandr", "--setmonitor", *monitor)

    @classmethod
    def tearDownClass(cls):
        if cls.screen is not None:
            cls.screen.stop()
        super().tearDownClass()

    def launch_pet(self):
        folder = self.desktop.root / "cases" / f"{next(case._cases):03d}-pet"
        program = Program(self.screen, case._executable, folder)
        self.programs.append(program)
        self.addCleanup(program.stop)
        program, ctl = self.launch(onboarded=True, program=program)
        self.wait_visible(ctl, "pet")
        # A line sent before the bubble's view has drawn and started listening would be missed.
        wait_until(lambda: ctl.eval("speech", "return document.querySelector('[data-testid=\"speech-window\"]') !== null;"),
                   10, message="the bubble's view")
        time.sleep(0.3)
        return program, ctl

    def call(self, ctl, command, args=None, window="pet"):
        self.assertEqual(self.invoke(ctl, window, command, args or {}), NULL, command)

    def geometry(self, ctl, label):
        w = ctl.window(label)
        return (w["x"], w["y"], w["width"], w["height"])

    def wait_geometry(self, ctl, label, expected, timeout=5.0):
        """x, y, width, height; None in `expected` is not compared."""
        seen = []

        def matches():
            seen.append(self.geometry(ctl, label))
            return all(e is None or e == g for e, g in zip(expected, seen[-1])) and seen[-1]
        try:
            return wait_until(matches, timeout, message=f"{label} at {expected}")
        except AssertionError as error:
            raise AssertionError(f"{error}; seen {sorted(set(seen), key=seen.index)}") from None

    def wait_page_size(self, ctl, text, width, height):
        """Waits until the bubble's page shows `text` and its window has the size it asks for."""
        wait_until(lambda: when(ctl.eval("speech", SPEECH_LINE), lambda line: line == text), 5,
                   message=f"the page shows {text[:8]}…")
        return self.wait_geometry(ctl, "speech", (None, None, width, height))

    def move_from_outside(self, ctl, label, x, y):
        self.screen.run("xdotool", "windowmove", "--sync", str(ctl.window(label)["xid"]), str(x), str(y))
        self.wait_geometry(ctl, label, (x, y, None, None))

    def active_xid(self) -> int:
        out = self.screen.xprop("-root", "_NET_ACTIVE_WINDOW")
        _, _, value = out.partition("# ")
        return int(value.split(",")[0].strip(), 16) if value.strip() else 0

    def net_wm_state(self, xid: int) -> set[str]:
        _, _, atoms = self.screen.xprop("-id", str(xid), "_NET_WM_STATE").partition("=")
        return {a.strip() for a in atoms.split(",") if a.strip()}


class TestPetAndSpeechWindows(PetScreenCase):
    def test_reset_centres_the_pet_on_its_monitor(self):
        program, ctl = self.launch_pet()
        self.move_from_outside(ctl, "pet", 20, 30)
        self.call(ctl, "resize_pet", {"size": 200})
        self.call(ctl, "reset_pet_window")
        self.wait_geometry(ctl, "pet", (870, 430, 180, 220))
        self.assertTrue(ctl.window("pet")["visible"])

    def test_the_bubble_is_sized_by_characters_and_shown_without_the_focus(self):
        program, ctl = self.launch_pet()
        pet_xid = ctl.window("pet")["xid"]
        wait_until(lambda: self.active_xid() == pet_xid, 5, message="the pet is active")
        self.assertTrue(ctl.eval("speech", WATCH_SPEECH))
        # The page sizes its window to the line after each message (its rule in code units);
        # the native sizes by code points that come first are covered by the core tests.
        texts = [("字" * 44, (300, 126)), ("a" * 45, (300, 126)), ("字" * 90, (340, 162)),
                 ("a" * 91, (340, 162)), ("😀" * 50, (340, 162)), ("字" * 10, (250, 124))]
        for text, (width, height) in texts:
            with self.subTest(length=len(text)):
                self.call(ctl, "show_speech_window", {"text": text})
                self.wait_visible(ctl, "speech")
                self.wait_page_size(ctl, text, width, height)
                time.sleep(0.2)
                self.assertFalse(ctl.window("speech")["focused"])
                self.assertEqual(self.active_xid(), pet_xid, "the bubble took the focus")
        got = wait_until(lambda: when(ctl.eval("speech", "return window.__e2eSpeech;"),
                                      lambda m: len(m) == len(texts)), 5, message="every speech-message")
        self.assertEqual(got, [{"text": text} for text, _ in texts])

    def test_the_bubble_sits_beside_the_pet_and_follows_only_its_moves(self):
        program, ctl = self.launch_pet()
        self.call(ctl, "show_speech_window", {"text": "你好"})
        self.wait_visible(ctl, "speech")
        # The page's own size first, then sizes of the test's own; held open meanwhile.
        self.wait_page_size(ctl, "你好", 250, 124)
        self.assertTrue(ctl.eval("speech", HOLD_BUBBLE))
        # pet position, bubble size asked for, where the bubble goes
        cases = [((1000, 300), (250, 124), (1172, 320)),
                 ((1700, 300), (300, 180), (1408, 320)),
                 ((1700, 1000), (250, 124), (1458, 956))]
        for (px, py), (w, h), (x, y) in cases:
            with self.subTest(pet=(px, py)):
                self.move_from_outside(ctl, "pet", px, py)
                self.call(ctl, "resize_speech_window", {"width": w, "height": h})
                self.wait_geometry(ctl, "speech", (x, y, w, h))

        self.move_from_outside(ctl, "pet", 1000, 300)
        for (w, h), size in [((1000, 10), (360, 120)), ((0, 0), (220, 120))]:
            self.call(ctl, "resize_speech_window", {"width": w, "height": h})
            self.wait_geometry(ctl, "speech", (None, None, *size))
        bubble_at = self.wait_geometry(ctl, "speech", (1172, 320, 220, 120))[:2]

        for size, (w, h) in [(0, (160, 200)), (100, (160, 200)), (200, (200, 240)), (500, (220, 260))]:
            with self.subTest(size=size):
                self.call(ctl, "resize_pet", {"size": size})
                self.wait_geometry(ctl, "pet", (1000, 300, w, h))
                time.sleep(0.2)
                self.assertEqual(self.geometry(ctl, "speech")[:2], bubble_at, "a resize moved the bubble")

        # A move from outside takes a visible bubble along (pet now 220 wide) ...
        self.move_from_outside(ctl, "pet", 400, 500)
        self.wait_geometry(ctl, "speech", (400 + 220 - 8, 520, None, None))
        # ... and leaves a hidden one where it was.
        self.call(ctl, "hide_speech_window", window="speech")
        self.wait_visible(ctl, "speech", visible=False)
        self.move_from_outside(ctl, "pet", 900, 100)
        time.sleep(0.3)
        self.assertEqual(self.geometry(ctl, "speech")[:2], (612, 520))
        self.assertFalse(ctl.window("speech")["visible"])

    def test_always_on_top_follows_the_command_and_both_stay_out_of_the_taskbar(self):
        program, ctl = self.launch_pet()
        self.call(ctl, "show_speech_window", {"text": "你好"})
        self.wait_visible(ctl, "speech")
        pet_xid = ctl.window("pet")["xid"]
        for on_top in (False, True):
            with self.subTest(on_top=on_top):
                self.call(ctl, "set_always_on_top", {"onTop": on_top})
                wait_until(lambda: ("_NET_WM_STATE_ABOVE" in self.net_wm_state(pet_xid)) == on_top, 5,
                           message=f"above is {on_top}")
        for label in ("pet", "speech"):
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.net_wm_state(ctl.window(label)["xid"]), label)


class TestPetOnTwoMonitors(PetScreenCase):
    SCREEN = (4480, 1440)
    MONITORS = [["left", "1920/508x1080/286+0+0", "screen"], ["right", "2560/677x1440/381+1920+0", "none"]]

    def test_a_pet_on_the_right_monitor_recentres_there(self):
        program, ctl = self.launch_pet()
        self.move_from_outside(ctl, "pet", 3000, 200)
        self.call(ctl, "reset_pet_window")
        self.wait_geometry(ctl, "pet", (3110, 610, 180, 220))
        # The bubble keeps to the pet's monitor.
        self.move_from_outside(ctl, "pet", 4400, 1300)
        self.call(ctl, "show_speech_window", {"text": "你好"})
        self.wait_page_size(ctl, "你好", 250, 124)
        self.wait_geometry(ctl, "speech", (4400 - 250 + 8, 1440 - 124, 250, 124))
