#!/usr/bin/env python3
"""Refuses a class of src/ with more than 40 public members and a source file of more than 800 lines,
unless docs/architecture.md names it in its "One piece" list with the reason it stays whole.

Members are read from the headers as cxx_classes.py says (methods, fields, constants, signals,
using-aliases, each declaration once, a nested type as one; a struct of plain fields is a record and
is not counted). An entry of the list is a line "- `Name` ...: reason", Name a class or a path under
src/. An entry that names nothing over the limits fails too, so the list stays true.
Usage: check_sizes.py [--self-test] [SRC [ARCHITECTURE.md]]. Prints what it finds, exits 1 on any
breach.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cxx_classes import classes  # noqa: E402
from tree_fixture import written_tree  # noqa: E402

MAX_PUBLIC = 40
MAX_LINES = 800


def one_piece_list(doc: str):
    """{name: reason} from the "## One piece" section of the architecture notes."""
    section = re.search(r"^## One piece\b[^\n]*\n(.*?)(?=^## |\Z)", doc, re.S | re.M)
    entries = {}
    for line in (section.group(1) if section else "").splitlines():
        m = re.match(r"- `([^`]+)`[^:]*:\s*(.*\S)?", line)
        if m:
            entries[m.group(1)] = m.group(2) or ""
    return entries


def check(src: pathlib.Path, doc: str):
    """(report lines, breaches)"""
    allowed = one_piece_list(doc)
    used, report, breaches = set(), [], []

    def judge(what: str, names, measure: str):
        name = next((n for n in names if n in allowed), None)
        if name is not None and allowed[name]:
            used.add(name)
            report.append(f"{what}: {measure}, one piece: {allowed[name]}")
        else:
            used.update(n for n in names if n in allowed)
            why = "named without a reason" if name is not None else "not in the one-piece list"
            breaches.append(f"{what}: {measure}, {why}")

    for path in sorted(list(src.rglob("*.h")) + list(src.rglob("*.cpp"))):
        rel = path.relative_to(src).as_posix()
        text = path.read_text(errors="replace")
        lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
        if lines > MAX_LINES:
            judge(rel, [rel], f"{lines} lines")
        if path.suffix != ".h":
            continue
        for item in classes(text):
            if item.counted() and len(item.public) > MAX_PUBLIC:
                judge(f"{rel}:{item.line}: {item.kind} {item.name}", [item.name, item.name.split("::")[-1]],
                      f"{len(item.public)} public members")
    for name in sorted(set(allowed) - used):
        breaches.append(f"the one-piece list names `{name}`, which is within the limits (or gone): drop the entry")
    return report, breaches


def self_test() -> int:
    members = "".join(f"    void m{i}();\n" for i in range(38))
    cases = [
        ("a class at the limit, with its private part, comments and Qt markers",
         {"a/Wide.h": "class Wide : public QObject {\n    Q_OBJECT\n    Q_PROPERTY(int x READ x)\npublic:\n"
                      + members + "    // void notCounted();\n    int x() const { return 1; }\n"
                      "    Wide(const Wide&) = delete;\n    friend class Other;\nsignals:\n    void changed();\n"
                      "private:\n    void hidden();\n    int m_x = 0;\n};\n"}, "", 0, ""),
        ("a class one over the limit, through a signal, an alias and a nested enum",
         {"a/Wide.h": "class Wide {\npublic:\n" + members + "    using Id = int;\n    enum class Kind { A, B };\n"
                      "signals:\n    void changed();\n};\n"}, "", 1, "class Wide: 41 public members, not in"),
        ("nested types and inline bodies count once each",
         {"a/Wide.h": "struct Wide {\n" + members + "    struct Row {\n        int a;\n        void f() { if (a) {} }\n"
                      "    };\n    Wide() : a{1}, b(2) {}\n    int a{0}, b = 0;\n"
                      "    std::function<void(int)> cb = [](int) { };\n};\n"}, "", 1, "Wide: 42 public members"),
        ("a struct of plain fields is a record",
         {"a/Record.h": "struct Record {\n" + "".join(f"    int f{i} = 0;\n" for i in range(45)) + "};\n"}, "", 0, ""),
        ("a wide class named in the one-piece list",
         {"a/Wide.h": "class Wide {\npublic:\n" + members * 2 + "};\n"},
         "## One piece\n- `Wide` (76 public members): one job.\n", 0, "one piece: one job."),
        ("an entry without a reason",
         {"a/Wide.h": "class Wide {\npublic:\n" + members * 2 + "};\n"},
         "## One piece\n- `Wide`:\n", 1, "named without a reason"),
        ("a stale entry",
         {"a/Small.h": "class Small {\npublic:\n    void f();\n};\n"},
         "## One piece\n- `Gone` (50 public members): it was.\n", 1, "names `Gone`"),
        ("an entry outside the list's section does not count",
         {"a/Wide.h": "class Wide {\npublic:\n" + members * 2 + "};\n"},
         "## One piece\n- `Other.cpp` (900 lines): long.\n## Later\n- `Wide`: one job.\n", 1, "Wide: 76"),
        ("a long file",
         {"a/Long.cpp": "int x;\n" * 801, "a/Fine.cpp": "int y;\n" * 800}, "", 1, "a/Long.cpp: 801 lines"),
        ("a long file named by its path",
         {"a/Long.cpp": "int x;\n" * 801}, "## One piece\n- `a/Long.cpp` (801 lines): one table.\n", 0, "one table."),
    ]
    failed = 0
    for what, files, doc, want, expected in cases:
        with written_tree(files) as root:
            report, breaches = check(root, doc)
        out = "\n".join(report + breaches)
        if bool(breaches) != bool(want) or expected not in out:
            failed += 1
            print(f"self-test '{what}': {len(breaches)} breaches, wanted {want} and '{expected}' in:\n{out}")
    print(f"self-test: {len(cases) - failed} of {len(cases)} cases hold")
    return failed


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--self-test"]
    if len(args) != len(sys.argv[1:]) and self_test():
        sys.exit(1)
    root = pathlib.Path(__file__).resolve().parents[2]
    src = pathlib.Path(args[0]) if args else root / "src"
    doc_path = pathlib.Path(args[1]) if len(args) > 1 else src.parent / "docs" / "architecture.md"
    report, breaches = check(src, doc_path.read_text())
    for line in report + breaches:
        print(line)
    print(f"{len(breaches)} classes or files over the limits without a reason")
    sys.exit(1 if breaches else 0)
