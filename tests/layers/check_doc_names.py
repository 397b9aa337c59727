#!/usr/bin/env python3
"""Finds names the notes give in backquotes that no file of the project holds: a type, function,
member or setting (`LiveSSHManager::withConfigHosts`, `m_saver`, `JOBS`) must be a word of some
source, script or build file, and a path (`src/platform/Screens.h`, `tests/support/`) must exist,
from the project's root, from src/ or from the note's folder. Text with spaces (commands, examples)
and names with wildcards are not checked. With --self-test, runs on made-up trees first.
Prints every name not found, exits 1 on any."""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from tree_fixture import written_tree  # noqa: E402

NOTES = ["README.md", "docs/*.md", "src/**/README.md", "tests/README.md", "bench/README.md"]
SOURCES = ["src", "tests", "bench", "scripts", "resources", ".ci", "CMakeLists.txt", "cmake"]
TEXT_SUFFIXES = {".h", ".cpp", ".py", ".sh", ".txt", ".cmake", ".in", ".desktop", ".json", ".qrc", ".1", ""}
# Names of other things the notes speak of: X protocol requests and events, a Qt private call, a
# system call, an XKB option's suffix, another program's code given as an example, and places on an
# installed system or in a home folder.
OUTSIDE = {"GrabKeyboard", "SelectionNotify", "SelectSelectionInput", "getTimestamp", "sched_setattr",
           "_bidir", "AutoTypePlatformInterface", "windowTitles()", "raiseWindow()", "FailDevice",
           "src/autotype/", "mac/", "scalable/apps/tolvane.svg", "pl/tolvane.1", ".local/bin", ".var/app",
           "./build/src/tolvane"}
IDENTIFIER = re.compile(r"^~?[A-Za-z_]\w*(::~?\w+)*(\(\))?$")


def words_of(root: pathlib.Path):
    words = set()
    for entry in SOURCES:
        base = root / entry
        files = [base] if base.is_file() else (base.rglob("*") if base.is_dir() else [])
        for path in files:
            if path.resolve() == pathlib.Path(__file__).resolve():
                continue  # its own cases name what no file holds
            if path.is_file():
                words.add(path.stem)
            if path.is_file() and path.suffix in TEXT_SUFFIXES and path.stat().st_size < 4_000_000:
                words.update(re.findall(r"\w+", path.read_text(errors="replace")))
    return words


def missing_in(root: pathlib.Path):
    words = words_of(root)
    missing = []
    notes = sorted({p for pattern in NOTES for p in root.glob(pattern) if p.is_file()})
    for note in notes:
        text = note.read_text(errors="replace")
        # Fenced blocks are commands and sample text.
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        for line_no, line in enumerate(text.splitlines(), 1):
            for name in re.findall(r"`([^`\s]+)`", line):
                if name in OUTSIDE or any(c in name for c in "*?<>{}[]$…"):
                    continue
                rel = note.relative_to(root).as_posix()
                if "/" in name and re.match(r"^[\w./-]+$", name) and not name.startswith(("/", "~", "-")):
                    path = name.split(":")[0]
                    # Build folders are made by the build; a name without a suffix may be a target
                    # or a pair of names (`zones/setZones`): each part a word then.
                    if path.startswith("build"):
                        continue
                    if "." not in pathlib.PurePosixPath(path).name and all(
                            part in words for part in path.strip("/").split("/")):
                        continue
                    if not any((base / path).exists() for base in (root, root / "src", note.parent)):
                        missing.append(f"{rel}:{line_no}: no file {name}")
                elif IDENTIFIER.match(name):
                    parts = [p.lstrip("~") for p in name.removesuffix("()").split("::")]
                    absent = [p for p in parts if p not in words]
                    if absent:
                        missing.append(f"{rel}:{line_no}: no source holds {name}")
    return missing


def self_test():
    cases = [
        ("a name and a path that exist", {"src/a/A.h": "class Alpha { void go(); };", "src/a/README.md":
         "`Alpha::go()` in `src/a/A.h`, `A.h` and `ssh -G host`."}, 0),
        ("a member no source has", {"src/a/A.h": "class Alpha {};", "src/a/README.md": "`Alpha::gone()`"}, 1),
        ("a removed file", {"src/a/A.h": "", "docs/x.md": "see `src/a/B.h`"}, 1),
        ("a member only a note has", {"src/a/A.h": "", "docs/x.md": "`m_companionMoves`", "docs/y.md":
         "`m_companionMoves`"}, 2),
    ]
    failed = 0
    for what, files, expected in cases:
        with written_tree(files) as root:
            got = missing_in(root)
            if len(got) != expected:
                failed += 1
                print(f"self-test '{what}': {len(got)} names not found, wanted {expected}: {got}")
    return failed


if __name__ == "__main__":
    args = sys.argv[1:]
    failed = self_test() if "--self-test" in args else 0
    args = [a for a in args if a != "--self-test"]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parents[2])
    missing = missing_in(root)
    for line in missing:
        print(line)
    print(f"{len(missing)} names in the notes that no file holds")
    sys.exit(1 if missing or failed else 0)
