#!/usr/bin/env python3
"""Lists what the last ctest run skipped, with the reasons, from its log
(build/Testing/Temporary/LastTest.log): each gtest test that skipped ("[  SKIPPED ]", its reason
the message after "file:line: Skipped"), and each "SKIPPED: <reason>" line a script test printed.
ctest prints a passing test's output nowhere, and a test with some of its cases skipped passes.
Usage: skipped_tests.py LOG  (prints nothing when nothing was skipped)
       skipped_tests.py --self-test
"""
import re
import sys

TEST_START = re.compile(r"^\d+/\d+ Test: (\S+)$")
RUN = re.compile(r"^\[ RUN      \] (\S+)")
SKIPPED_LINE = re.compile(r"^.*:\d+: Skipped$")
SKIPPED_END = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)")
SCRIPT_SKIP = re.compile(r"^SKIPPED: (.*)$")


def skips(log: str):
    """[(ctest test, gtest test or "", reason)] in the log's order."""
    found = []
    test, in_output, current, reason = None, False, None, None
    for line in log.splitlines():
        start = TEST_START.match(line)
        if start:
            test, in_output, current, reason = start.group(1), False, None, None
            continue
        if test is None:
            continue
        if line == "Output:":
            in_output = True
            continue
        if line == "<end of output>":
            in_output = False
            continue
        if not in_output:
            continue
        if RUN.match(line):
            current, reason = RUN.match(line).group(1), None
        elif current and SKIPPED_LINE.match(line):
            reason = []
        elif SKIPPED_END.match(line) and SKIPPED_END.match(line).group(1) == current:
            found.append((test, current, " ".join(reason or [])))
            current, reason = None, None
        elif reason is not None and line.strip():
            reason.append(line.strip())
        elif SCRIPT_SKIP.match(line):
            found.append((test, "", SCRIPT_SKIP.match(line).group(1).strip()))
    return found


def report(found) -> str:
    if not found:
        return ""
    lines = [f"Skipped: {len(found)}, with the reasons:"]
    for test, case, reason in found:
        where = f"{test} {case}" if case else test
        lines.append(f"  {where}: {reason or '(no reason given)'}")
    return "\n".join(lines) + "\n"


def block(name: str, output: str) -> str:
    return (f"1/2 Testing: {name}\n1/2 Test: {name}\nCommand: \"x\"\nOutput:\n" + "-" * 58 + "\n" + output +
            "<end of output>\nTest time =   0.01 sec\n" + "-" * 58 + "\nTest Passed.\n\n")


def self_test() -> bool:
    gtest = ("[ RUN      ] Sweep.AsAnotherUser\n/src/tests/TestSweep.cpp:230: Skipped\n"
             "needs root to run the sweep\nas another user\n\n[  SKIPPED ] Sweep.AsAnotherUser (0 ms)\n"
             "[ RUN      ] Sweep.Plain\n[       OK ] Sweep.Plain (3 ms)\n"
             "[ RUN      ] Sweep.Bare\n/src/tests/TestSweep.cpp:250: Skipped\n\n[  SKIPPED ] Sweep.Bare (0 ms)\n"
             "[  PASSED  ] 1 test.\n[  SKIPPED ] 2 tests, listed below:\n[  SKIPPED ] Sweep.AsAnotherUser\n"
             "[  SKIPPED ] Sweep.Bare\n")
    cases = [
        ("nothing skipped", block("a_TestA", "[ RUN      ] A.B\n[       OK ] A.B (1 ms)\n"), []),
        ("gtest skips, the summary's list not counted again", block("a_TestSweep", gtest),
         [("a_TestSweep", "Sweep.AsAnotherUser", "needs root to run the sweep as another user"),
          ("a_TestSweep", "Sweep.Bare", "")]),
        ("a script's line", block("e2e_launch", "ok 1\nSKIPPED: root cases: they need root (running as tester)\nall passed\n"),
         [("e2e_launch", "", "root cases: they need root (running as tester)")]),
        # A test's own text that looks like a skip outside a run of that test is no skip.
        ("a failing test's message", block("a_TestF", "[ RUN      ] F.G\nx.cpp:3: Failure\nSkipped\n[  FAILED  ] F.G (1 ms)\n"), []),
        ("two tests, each its own", block("a_TestA", "SKIPPED: one\n") + block("b_TestB", "SKIPPED: two\n"),
         [("a_TestA", "", "one"), ("b_TestB", "", "two")]),
        ("only a test's output counts", "SKIPPED: before\n1/1 Test: c\nOutput:\n<end of output>\nSKIPPED: after\n", []),
    ]
    ok = True
    for name, log, want in cases:
        got = skips(log)
        if got != want:
            print(f"self-test {name}: got {got}, expected {want}")
            ok = False
    shown = report([("a_TestSweep", "Sweep.Bare", ""), ("e2e", "", "needs root")])
    if shown != "Skipped: 2, with the reasons:\n  a_TestSweep Sweep.Bare: (no reason given)\n  e2e: needs root\n":
        print(f"self-test report: {shown!r}")
        ok = False
    return ok


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(0 if self_test() else 1)
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
            sys.stdout.write(report(skips(f.read())))
    except FileNotFoundError:
        pass
