"""The test-control socket that every suite relies on: eval results and errors, the window
list and the console capture; and the test build's report of a fatal signal."""

import os
import re
import signal

from case import LABELS, ProgramCase
from control import ControlError, wait_until


class TestControl(ProgramCase):
    def test_eval_results_and_errors(self):
        program, ctl = self.launch(onboarded=True)
        # script body, expected result, or expected error text
        cases = [
            ("return 1 + 1;", 2, None),
            ("return;", None, None),
            ("return undefined;", None, None),
            ("return await new Promise(r => setTimeout(() => r('晚到'), 50));", "晚到", None),
            ('return {b: [1, "二", null], a: true};', {"b": [1, "二", None], "a": True}, None),
            ('throw new Error("坏了");', None, "坏了"),
            ('return await Promise.reject("原样");', None, "原样"),
            ("this is not javascript", None, ...),
        ]
        for script, value, error in cases:
            with self.subTest(script=script):
                if error is None:
                    self.assertEqual(ctl.eval("pet", script), value)
                else:
                    with self.assertRaises(ControlError) as caught:
                        ctl.eval("pet", script)
                    if error is not ...:
                        self.assertEqual(caught.exception.text, error)
        with self.assertRaises(ControlError) as caught:
            ctl.eval("nope", "return 1;")
        self.assertEqual(caught.exception.text, "no window nope")

    def test_concurrent_requests_are_matched_by_id(self):
        program, ctl = self.launch(onboarded=True)
        slow = ctl.send("eval", window="pet",
                        script="return await new Promise(r => setTimeout(() => r('slow'), 300));")
        fast = ctl.send("eval", window="settings", script="return 'fast';")
        self.assertEqual(ctl.reply(fast)["result"], "fast")
        self.assertEqual(ctl.reply(slow)["result"], "slow")
        second = program.connect()  # a second client at the same time
        self.addCleanup(second.close)
        self.assertEqual([w["label"] for w in second.windows()], LABELS)

    def test_console_messages_are_captured_and_drained(self):
        program, ctl = self.launch(onboarded=True)
        ctl.console()
        ctl.eval("settings", 'console.warn("注意", {a: 1}, 2, null); return null;')
        ctl.eval("pet", 'setTimeout(() => { throw new Error("未捕获"); }); return null;')
        messages = []
        warning = {"window": "settings", "level": "warn", "text": '注意 {"a":1} 2 null'}

        def both_arrived():
            messages.extend(ctl.console())
            return warning in messages and any("未捕获" in m["text"] for m in messages)

        wait_until(both_arrived, 5, message="the warning and the uncaught error")
        uncaught = [m for m in messages if "未捕获" in m["text"]]
        self.assertEqual([(m["window"], m["level"]) for m in uncaught], [("pet", "error")], messages)
        self.assertEqual(ctl.console(), [], "the console list is drained")

    def test_a_fatal_signal_is_reported_with_a_backtrace_and_still_ends_the_program(self):
        # A trap is how WebKit's release assertions and g_error() end the program, an abort how
        # g_assert() and the C++ runtime do; a fault stands for the signals reported before.
        for number in (signal.SIGTRAP, signal.SIGABRT, signal.SIGSEGV):
            with self.subTest(signal=number.name), self.running(pages=False) as (program, ctl):
                os.kill(program.pid, number)
                self.assertEqual(program.wait_exit(15), -number)
                frames = re.search(rf"pebblo: fatal signal {number.name[3:]}, backtrace:\n((?:.*\[0x[0-9a-f]+\]\n)+)",
                                   program.stderr_text())
                self.assertIsNotNone(frames, program.stderr_text())
