"""The six pages share one web process, also after it has crashed and the pages came back;
rebuilds pause longer after each end in a row and give up with an error box when the process
keeps ending; a quit leaves none of WebKit's processes behind, a stopped one included; once the
pages have gone quiet after use, the web process collects the garbage they left; and its
allocator and the program's return freed memory once a second, not ten times."""

import os
import re
import shutil
import signal
import threading
import time
from http.server import BaseHTTPRequestHandler
from pathlib import Path

from case import LABELS, ProgramCase
from control import ControlClosed, ControlError, ControlTimeout, js, wait_until
from loopback_http import LoopbackHttp
from test_font_weights import ADD_TODOS
from test_paint import CHOOSE_TAB

LOADED = "return document.readyState === 'complete' && !!window.__pebbloKeySync;"


def loaded(ctl, label: str) -> bool:
    """Whether the window's page has loaded; a page that is being rebuilt answers only once its
    new view has loaded, maybe after the request's own time."""
    try:
        return ctl.eval(label, LOADED, timeout=5)
    except (ControlError, ControlTimeout):
        return False


def children(program_pid: int) -> list[tuple[int, str]]:
    """The program's children that have not ended, with their command names."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] not in ("Z", "X") and int(fields[1]) == program_pid:
            found.append((int(entry.name), stat[stat.index("(") + 1:stat.rindex(")")]))
    return found


def web_processes(program_pid: int) -> list[int]:
    return [pid for pid, comm in children(program_pid) if comm.startswith("WebKitWebProces")]


def environment(pid: int) -> dict[str, str]:
    entries = Path(f"/proc/{pid}/environ").read_bytes().decode("utf-8", "replace").split("\0")
    return dict(entry.split("=", 1) for entry in entries if "=" in entry)


# What the program sets for the web process's memory; a value the user set holds.
MEMORY_SETTINGS = {"JSC_useDFGJIT": "0", "JSC_largeHeapSize": "4194304"}
USERS_OWN = {"MALLOC_ARENA_MAX": "4"}


class TestWebProcess(ProgramCase):
    def assert_memory_settings(self, pid: int) -> None:
        env = environment(pid)
        for name, value in {**MEMORY_SETTINGS, **USERS_OWN}.items():
            self.assertEqual(env.get(name), value, name)

    def test_after_a_crash_every_page_is_back_in_one_web_process_started_as_the_first_was(self):
        program, ctl = self.launch(onboarded=True, env=USERS_OWN)
        before = web_processes(program.pid)
        self.assertEqual(len(before), 1, before)
        self.assert_memory_settings(before[0])
        ctl.eval("settings", 'window.__pebbloKeySync.store.getState().addTodo("崩溃前的待办"); return true;')
        os.kill(before[0], signal.SIGKILL)
        wait_until(lambda: before[0] not in web_processes(program.pid), 10, message="the web process ended")
        # The views come back after a pause; a page asked meanwhile answers once it has loaded.
        for label in LABELS:
            wait_until(lambda: loaded(ctl, label), 30, interval=0.1, message=f"{label} loaded again")
        after = web_processes(program.pid)
        self.assertEqual(len(after), 1, after)
        self.assertNotEqual(after, before)
        self.assert_memory_settings(after[0])
        for label in LABELS:
            self.assertEqual(ctl.eval(label, "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);"),
                             ["崩溃前的待办"], label)



def ends_at_load(program) -> list[float]:
    """When the pet's web process ended, from the test build's standard error, in seconds of
    the monotonic clock."""
    return [float(m.group(1)) for m in re.finditer(r"the pet.s web process ended, at ([\d.]+) s",
                                                   program.stderr_text())]




def storage_holds(program, text: str) -> bool:
    """Whether the web storage files on disk hold `text` (WebKit stores values as UTF-16)."""
    wanted = (text.encode("utf-16-le"), text.encode("utf-8"))
    for path in program.app_data.rglob("*.localstorage*"):
        try:
            data = path.read_bytes()
        except OSError:
            continue
        if any(w in data for w in wanted):
            return True
    return False


class TestRebuilds(ProgramCase):
    def pauses(self, program) -> list[float]:
        ends = ends_at_load(program)
        return [round(later - earlier, 3) for earlier, later in zip(ends, ends[1:])]

    def assertPausedAtLeast(self, program, waits: list[float]):
        # Each rebuild comes at least its wait after the end before it, and that end at or
        # after the process's first load.
        pauses = self.pauses(program)
        self.assertEqual(len(pauses), len(waits), pauses)
        for pause, wait in zip(pauses, waits):
            self.assertGreaterEqual(pause, wait, pauses)

    def test_the_pages_come_back_after_pauses_once_a_process_lives(self):
        program, ctl = self.launch(onboarded=True, pages=False, env={"PEBBLO_TEST_WEB_PROCESS_ENDS": "3"})
        wait_until(lambda: len(ends_at_load(program)) == 3, 60, message="three ends")
        for label in LABELS:
            wait_until(lambda: loaded(ctl, label), 60, interval=0.1, message=f"{label} loaded again")
        self.assertEqual(len(web_processes(program.pid)), 1)
        self.assertPausedAtLeast(program, [0.5, 1.0])
        self.assertEqual(ctl.open_questions(), [])

    def test_a_process_that_ends_at_every_start_is_given_up_with_an_error_box_and_a_failed_exit(self):
        program, ctl = self.launch(onboarded=True, pages=False, env={"PEBBLO_TEST_WEB_PROCESS_ENDS": "always"})
        [box] = wait_until(lambda: ctl.open_questions(), 60, message="the error box")
        self.assertEqual({k: box[k] for k in ("kind", "text", "title", "buttons", "modal")},
                         {"kind": "error", "text": "Pebblo 的窗口内容无法显示", "title": "Pebblo",
                          "buttons": ["确定"], "modal": False})
        self.assertPausedAtLeast(program, [0.5, 1.0, 2.0, 4.0])
        self.assertEqual(web_processes(program.pid), [], "no sixth process")
        self.assertIn("Pebblo：网页进程在一分钟内意外结束了 5 次，窗口内容不再重建", program.stderr_text())

        try:
            ctl.answer_questions(True)
        except ControlClosed:
            pass  # the program may be on its way out before the reply
        self.assertEqual(program.wait_exit(15), 1, program.stderr_text())
        self.assertEqual(len(ends_at_load(program)), 5)


class TestNothingStaysBehind(ProgramCase):
    def test_a_quit_with_a_stopped_web_or_network_process_ends_it_and_keeps_what_was_written(self):
        for name in ("WebKitWebProces", "WebKitNetworkPr"):
            with self.subTest(process=name):
                program = self.new_program()
                with self.running(program=program, onboarded=True) as (program, ctl):
                    ctl.eval("settings", 'window.__pebbloKeySync.store.getState().addTodo("停住前的待办"); return true;')
                    [stopped] = [pid for pid, comm in children(program.pid) if comm == name]
                    if name == "WebKitNetworkPr":
                        # A stopped network process takes in nothing more: what is on disk stays.
                        wait_until(lambda: storage_holds(program, "停住前的待办"), 30, message="the write on disk")
                    os.kill(stopped, signal.SIGSTOP)
                    self.addCleanup(lambda pid=stopped: os.kill(pid, signal.SIGKILL) if Path(f"/proc/{pid}").exists() else None)
                    ctl.quit()
                    # Not wait_exit: that ends the program's process group, which would hide a
                    # process the program left behind.
                    self.assertEqual(program.proc.wait(timeout=15), 0, program.stderr_text())
                    self.assertFalse(Path(f"/proc/{stopped}").exists(), f"{name} {stopped} outlived the program")
                    self.assertEqual(children(program.pid), [])
                with self.running(program=program, onboarded=True) as (program, ctl):
                    todos = ctl.eval("pet", "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);")
                    self.assertEqual(todos, ["停住前的待办"])


# Old garbage in the dialog's page: 40 lists of 30,000 small objects (about 120 MB), held while a
# churn makes JavaScriptCore's young collections move them into its old space, then let go, so
# only a full collection frees them. Left to itself, JavaScriptCore takes 20 s and more for that
# (large arrays instead it frees within a second). A FinalizationRegistry counts the lists freed;
# one small array stays held.
MAKE_OLD_GARBAGE = """
  const arrays = Array.from({ length: 40 }, (_, i) => Array.from({ length: 30000 }, (_, j) => ({ j, text: `第${i}项${j}` })));
  const registry = new FinalizationRegistry(() => { window.__garbage.finalized += 1; });
  arrays.forEach((a) => registry.register(a, null));
  window.__garbage = { arrays, refs: arrays.map((a) => new WeakRef(a)), registry, finalized: 0 };
  window.__kept = new Array(1000).fill(7);
  return true;
"""
CHURN = "let n = 0; for (let i = 0; i < 300; i++) n += Array.from({ length: 10000 }, (_, j) => ({ j })).length; return n;"
LET_GO = "window.__garbage.arrays = null; return true;"
GARBAGE_LEFT = """
  return { alive: window.__garbage.refs.filter((r) => r.deref() !== undefined).length,
           finalized: window.__garbage.finalized, kept: window.__kept.length };
"""


# Each message drawn before the next comes, as replies arrive.
ADD_MESSAGES_ONE_BY_ONE = """
  const store = window.__pebbloKeySync.store;
  for (let i = 0; i < 160; i++) {
    store.getState().addMessage({ role: i % 2 ? "assistant" : "user", content: i % 2 ? "好的，我在这儿。" : `说点什么吧 ${i}` });
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));
  }
  return true;
"""
AT_THE_LIST_END = """
  const list = document.querySelector('[data-testid="message-list"]');
  return list.scrollHeight > 4 * list.clientHeight && list.scrollTop + list.clientHeight >= list.scrollHeight - 2;
"""


def anonymous_mb(pid: int) -> float:
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith("Anonymous:"):
            return int(line.split()[1]) / 1024
    return 0.0


class TestGarbageCollection(ProgramCase):
    QUIET = {"PEBBLO_TEST_QUIET_MS": "1000"}

    def state_once(self, ctl, holds, message: str) -> dict:
        def read():
            state = ctl.heap_collection()
            return state if holds(state) else None
        return wait_until(read, 30, message=message)

    def settled(self, ctl, more_than: int) -> dict:
        """The collection state once more than `more_than` collections are done and none is to come."""
        return self.state_once(ctl, lambda s: s["collections"] > more_than and not s["isWaiting"],
                               f"collection {more_than + 1} done")

    def quiet_after_start(self, ctl) -> dict:
        """The collection state once the start-up's spell is done and the pages have stopped
        calling: after a store write each window checks its data folder up to 3 s later, a call
        that would begin a spell of its own."""
        return self.state_once(ctl, lambda s: s["collections"] > 0 and not s["isWaiting"]
                               and s["heldCalls"] == 0 and s["msSinceUse"] > 4500,
                               "the start-up's collection done and the pages quiet")

    def test_once_the_pages_go_quiet_after_use_the_web_process_frees_what_they_let_go(self):
        program, ctl = self.launch(onboarded=True, env=self.QUIET)
        ctl.eval("pet", 'window.__pebbloKeySync.store.getState().addTodo("收集前的待办"); return true;')
        wait_until(lambda: all(ctl.eval(label, "return window.__pebbloKeySync.store.getState().todos.length;") == 1
                               for label in LABELS), 10, message="the to-do in every window")
        # The start-up's and the to-do's calls are use: their spells come first, and then nothing is armed.
        start = self.quiet_after_start(ctl)
        self.assertTrue(start["isExtensionThere"])
        self.assertTrue(ctl.eval("dialog", MAKE_OLD_GARBAGE, timeout=30))
        self.assertGreater(ctl.eval("dialog", CHURN, timeout=60), 0)
        [web] = web_processes(program.pid)
        held = anonymous_mb(web)
        self.assertTrue(ctl.eval("dialog", LET_GO))
        # Evaluations are no use of the pages; a call is.
        self.assertEqual(ctl.heap_collection()["collections"], start["collections"])
        self.assertEqual(self.invoke(ctl, "dialog", "desktop_get_screen_size")["settled"], "resolved")
        after = self.settled(ctl, start["collections"])
        self.assertEqual(after["collections"], start["collections"] + 1)
        left = ctl.eval("dialog", GARBAGE_LEFT)
        self.assertEqual({k: left[k] for k in ("alive", "kept")}, {"alive": 0, "kept": 1000})
        wait_until(lambda: ctl.eval("dialog", GARBAGE_LEFT)["finalized"] == 40, 10, message="the registry's callbacks")
        # Most of it goes back to the system.
        wait_until(lambda: anonymous_mb(web) < held - 60, 10, message=f"the web process below {held - 60:.0f} MB")
        for label in LABELS:
            self.assertEqual(ctl.eval(label, "return window.__pebbloKeySync.store.getState().todos.map((t) => t.text);"),
                             ["收集前的待办"], label)
        self.assertEqual(web_processes(program.pid), [web])

    def test_once_quiet_after_many_tab_visits_the_engine_lets_go_of_what_it_kept_for_them(self):
        # A collection alone leaves what the engine keeps for each visit of a long list, about
        # a megabyte, never given back. Emptying that holds the pages for longer, so a quiet
        # spell after a little use only collects.
        program, ctl = self.launch(onboarded=True, env=self.QUIET)
        texts = [f"待办事项 {i + 1}：整理桌面上的文件" for i in range(100)]
        self.assertTrue(ctl.eval("dialog", ADD_TODOS.replace("TEXTS", js(texts)), timeout=60))
        self.assertEqual(ctl.eval("dialog", "return window.__pebbloKeySync.store.getState().todos.length;"), 100)
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window")["settled"], "resolved")
        start = self.quiet_after_start(ctl)
        [web] = web_processes(program.pid)
        before = anonymous_mb(web)
        for i in range(120):
            self.assertTrue(ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js(("待办", "对话")[i % 2]))), i)
        used = anonymous_mb(web)
        self.assertEqual(self.invoke(ctl, "dialog", "desktop_get_screen_size")["settled"], "resolved")
        after = self.settled(ctl, start["collections"])
        self.assertEqual(after["emptied"], start["emptied"] + 1)
        wait_until(lambda: anonymous_mb(web) < before + 20, 10,
                   message=f"the web process within 20 MB of its {before:.0f} MB before the visits ({used:.0f} MB after)")
        self.assertEqual(self.invoke(ctl, "dialog", "desktop_get_screen_size")["settled"], "resolved")
        again = self.settled(ctl, after["collections"])
        self.assertEqual(again["emptied"], after["emptied"])
        self.assertEqual(ctl.eval("dialog", "return window.__pebbloKeySync.store.getState().todos.length;"), 100)

    def test_a_chat_that_grows_under_a_view_following_its_end_keeps_none_of_what_it_painted_on_the_way(self):
        # Scrolled on WebKit's scrolling thread, the list kept the tiles of every end it had
        # followed: these 160 messages kept about 50 MB. Scrolled with the page, about 12.
        program, ctl = self.launch(onboarded=True, env=self.QUIET)
        self.assertEqual(self.invoke(ctl, "pet", "open_dialog_window")["settled"], "resolved")
        self.assertTrue(ctl.eval("dialog", CHOOSE_TAB.replace("NAME", js("对话"))))
        start = self.quiet_after_start(ctl)
        [web] = web_processes(program.pid)
        before = anonymous_mb(web)
        self.assertTrue(ctl.eval("dialog", ADD_MESSAGES_ONE_BY_ONE, timeout=120))
        self.assertTrue(ctl.eval("dialog", AT_THE_LIST_END), "the view followed the list to its end")
        used = anonymous_mb(web)
        self.assertEqual(self.invoke(ctl, "dialog", "desktop_get_screen_size")["settled"], "resolved")
        self.settled(ctl, start["collections"])
        wait_until(lambda: anonymous_mb(web) < before + 30, 10,
                   message=f"the web process within 30 MB of its {before:.0f} MB before the messages ({used:.0f} MB after)")
        self.assertEqual(ctl.eval("dialog", "return document.querySelectorAll('.chat-message-row').length;"), 160)

    def test_a_reply_the_page_fetches_itself_holds_the_collection_off_until_its_end(self):
        reached, release = threading.Event(), threading.Event()

        class Trickle(BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Type", "text/plain; charset=utf-8")
                self.end_headers()
                self.wfile.write("第一段".encode())
                self.wfile.flush()
                reached.set()
                release.wait(30)
                self.wfile.write("最后一段".encode())

            def log_message(self, *args):
                pass

        server = LoopbackHttp(Trickle)
        self.addCleanup(server.close)
        self.addCleanup(release.set)
        program, ctl = self.launch(onboarded=True, env=self.QUIET)
        start = self.quiet_after_start(ctl)
        ctl.eval("dialog", f"fetch({js(server.url)}).then((r) => r.text()).then((t) => {{ window.__fetched = t; }}); return true;")
        self.assertTrue(reached.wait(10), "the fetch reached the server")
        # Use while the reply comes: the call's end arms nothing while the fetch is open.
        self.assertEqual(self.invoke(ctl, "dialog", "desktop_get_screen_size")["settled"], "resolved")
        held = self.state_once(ctl, lambda s: s["heldCalls"] == 1, "the fetch alone held")
        self.assertEqual({k: held[k] for k in ("collections", "isWaiting")},
                         {"collections": start["collections"], "isWaiting": False})
        release.set()
        self.settled(ctl, start["collections"])
        self.assertEqual(ctl.eval("dialog", "return window.__fetched;"), "第一段最后一段")

    def test_without_the_extension_beside_it_the_program_asks_once_and_works_as_before(self):
        alone = self.desktop.root / "alone"
        alone.mkdir(exist_ok=True)
        executable = alone / "pebblo"
        program = self.new_program()
        shutil.copy2(program.executable, executable)
        program.executable = str(executable)
        program, ctl = self.launch(program=program, onboarded=True, env=self.QUIET)
        state = self.state_once(ctl, lambda s: not s["isExtensionThere"],
                                "the page's answer that nothing handled the message")
        self.assertEqual({k: state[k] for k in ("collections", "isWaiting")}, {"collections": 0, "isWaiting": False})
        self.assertEqual(self.invoke(ctl, "dialog", "open_dialog_window")["settled"], "resolved")
        self.wait_visible(ctl, "dialog")
        self.assertEqual(ctl.heap_collection()["isWaiting"], False)
        self.assertEqual(len(web_processes(program.pid)), 1)


# Garbage made and let go every 20 ms, as the pet's steps and a reply's pieces make it.
CHURN_ON = """
  window.__churn = setInterval(() => { Array.from({ length: 20000 }, (_, j) => ({ j, text: `第${j}项` })); }, 20);
  return true;
"""


def helper_wakeups(pid: int) -> int:
    """Wake-ups so far of a process's threads that carry the process's own name, its main thread
    left out: libpas's scavenger among them, which names no thread of its own."""
    name = Path(f"/proc/{pid}/comm").read_text().strip()
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        if int(task.name) == pid:
            continue
        try:
            if (task / "comm").read_text().strip() != name:
                continue
            status = (task / "status").read_text()
        except OSError:
            continue
        total += int(next(line for line in status.splitlines() if line.startswith("voluntary_ctxt_switches:")).split()[1])
    return total


class TestScavengerPace(ProgramCase):
    def test_while_the_pages_free_memory_each_process_returns_it_once_a_second(self):
        program, ctl = self.launch(onboarded=True)
        [web] = web_processes(program.pid)
        self.assertTrue(ctl.eval("dialog", CHURN_ON))
        self.addCleanup(lambda: ctl.eval("dialog", "clearInterval(window.__churn); return true;"))
        time.sleep(1)
        before = {pid: helper_wakeups(pid) for pid in (web, program.pid)}
        # Counted over a span: a loaded machine only wakes the thread less often.
        time.sleep(5)
        # At the allocator's own pace, every 100 ms, that is 50 and more in the web process and
        # 15 and more in the program, whose garbage is what the pet's steps leave.
        for what, pid in (("the web process", web), ("the program", program.pid)):
            self.assertLessEqual(helper_wakeups(pid) - before[pid], 10, what)
