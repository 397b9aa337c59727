#!/usr/bin/env python3
"""Runs the layer check on small made-up trees: a loop between feature folders fails it, the same
folders included one way only pass, and the Linux backends count as the platform's folder."""
import pathlib
import subprocess
import sys
import tempfile

check = pathlib.Path(__file__).resolve().parent / "check_layers.py"


def run(files):
    with tempfile.TemporaryDirectory() as root:
        src = pathlib.Path(root)
        (src / "CMakeLists.txt").write_text("set(TOLVANE_VIEW_FILES\n)\n")
        for name, includes in files.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text("".join(f'#include "{target}"\n' for target in includes))
        done = subprocess.run([sys.executable, str(check), str(src)], capture_output=True, text=True)
        return done.returncode, done.stdout


cases = [
    ("a loop of three feature folders", {
        "quit/Guard.cpp": ["system/Entry.h"], "system/Entry.h": ["agents/Format.h"],
        "agents/Format.h": ["quit/Guard.h"], "quit/Guard.h": [],
    }, 1, "folders that include each other: agents, quit, system"),
    ("the same folders one way only", {
        "quit/Guard.cpp": ["system/Entry.h"], "system/Entry.h": ["agents/Format.h"], "agents/Format.h": [],
    }, 0, "0 folder cycles"),
    ("a backend and its interface", {
        "platform/Power.h": [], "platform/linux/UPower.cpp": ["platform/Power.h", "platform/linux/UPower.h"],
        "platform/linux/UPower.h": ["platform/Power.h"],
    }, 0, "0 folder cycles"),
]
failed = 0
for what, files, code, expected in cases:
    got_code, out = run(files)
    if got_code != code or expected not in out:
        failed += 1
        print(f"{what}: exit {got_code}, wanted {code} and '{expected}' in:\n{out}")
print(f"{len(cases) - failed} of {len(cases)} cases hold")
sys.exit(1 if failed else 0)
