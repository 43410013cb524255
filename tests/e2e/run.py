#!/usr/bin/env python3
"""Runs the end-to-end suites against a test build of the program.

    tests/e2e/run.py --program build-test/pebblo [-k PATTERN] [--keep] [test_module ...]

It makes a private HOME and XDG folders in a temporary directory, enters a fresh D-Bus
session, starts the test desktop (Xvfb, openbox, keyring, notification service), runs the
suites and prints "e2e: N passed, N failed, N skipped" last. Every test starts its own
program with fresh data folders and kills it at the end; a failing test prints the program's
standard error.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))

import case  # noqa: E402
from desktop import Desktop, DesktopError, INNER_MARK, in_private_session, session_root  # noqa: E402

SESSION_TIMEOUT = 25 * 60


class Result(unittest.TextTestResult):
    """Adds the programs' standard error to every failure and error."""

    def _with_stderr(self, test, err):
        text = self._exc_info_to_string(err, test)
        for program in getattr(test, "programs", []):
            text += f"\n[program in {program.folder}]\n{program.report()}\n"
        return text

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.failures[-1] = (test, self._with_stderr(test, err))

    def addError(self, test, err):
        super().addError(test, err)
        self.errors[-1] = (test, self._with_stderr(test, err))

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            bucket = self.failures if issubclass(err[0], test.failureException) else self.errors
            bucket[-1] = (bucket[-1][0], self._with_stderr(test, err))


def whole(test):
    """The test method of a sub-case, or the test itself."""
    return getattr(test, "test_case", test)


def parse_args(argv: list[str]) -> argparse.Namespace:
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", default=os.environ.get("PEBBLO_PROGRAM", "build-test/pebblo"),
                   help="the test build of the program (PEBBLO_TEST_BUILD=ON)")
    p.add_argument("-k", dest="patterns", action="append", default=[],
                   help="only tests whose name contains this (may repeat)")
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    p.add_argument("modules", nargs="*", help="test modules (default: every test_*.py here)")
    return p.parse_args(argv)


def load(modules: list[str], patterns: list[str]) -> unittest.TestSuite:
    loader = unittest.TestLoader()
    if patterns:
        loader.testNamePatterns = [f"*{p}*" for p in patterns]
    if modules:
        return loader.loadTestsFromNames([Path(m).stem for m in modules])
    return loader.discover(str(HERE), pattern="test_*.py", top_level_dir=str(HERE))


def inner(args: argparse.Namespace) -> int:
    executable = str(Path(args.program).resolve())
    suite = load(args.modules, args.patterns)
    if suite.countTestCases() == 0:
        print("e2e: no test matched", file=sys.stderr)
        print("e2e: 0 passed, 1 failed")
        return 1
    started = time.monotonic()
    try:
        desktop = Desktop(session_root()).start()
    except DesktopError as e:
        print(f"e2e: the test desktop did not start: {e}", file=sys.stderr)
        print("e2e: 0 passed, 1 failed")
        return 1
    try:
        print(f"e2e: desktop on {desktop.display} ready in {time.monotonic() - started:.1f} s; "
              f"program {executable}", flush=True)
        case.configure(desktop, executable)
        runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2, resultclass=Result)
        result = runner.run(suite)
    finally:
        desktop.stop()
    # Counted per test method: a test with several failing sub-cases is one failed test.
    failed_ids = {whole(t).id() for t, _ in result.failures + result.errors}
    failed_ids |= {whole(t).id() for t in result.unexpectedSuccesses}
    skipped_ids = {t.id() for t, _ in result.skipped if whole(t) is t} - failed_ids
    sub_skips = [(t, why) for t, why in result.skipped if whole(t) is not t]
    for t, why in sub_skips:
        print(f"e2e: skipped sub-case {t.id()}: {why}")
    failed, skipped = len(failed_ids), len(skipped_ids)
    passed = result.testsRun - failed - skipped
    if result.testsRun == 0:
        failed = max(failed, 1)
    print(f"e2e: {passed} passed, {failed} failed, {skipped} skipped", flush=True)
    return 0 if failed == 0 else 1


def main(argv: list[str]) -> int:
    args = parse_args(argv)
    if os.environ.get(INNER_MARK):
        return inner(args)
    program = Path(args.program)
    if not os.access(program, os.X_OK):
        print(f"e2e: no program at {program} (build it with -DPEBBLO_TEST_BUILD=ON)", file=sys.stderr)
        print("e2e: 0 passed, 1 failed")
        return 1
    argv_inner = [sys.executable, str(Path(__file__).resolve()), "--program", str(program.resolve()),
                  *sum((["-k", p] for p in args.patterns), []), *args.modules]
    status = in_private_session(argv_inner, timeout=SESSION_TIMEOUT, keep=args.keep)
    if status not in (0, 1):
        print(f"e2e: the session ended with status {status}", file=sys.stderr)
        print("e2e: 0 passed, 1 failed")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
