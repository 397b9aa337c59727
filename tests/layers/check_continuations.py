#!/usr/bin/env python3
"""Refuses QFuture::then(context, ...) in src/.

Qt 6.4 can run such a continuation twice when another thread finishes the future while it is being
attached; the second run starts a moved-from promise and crashes. Results go back to a thread
with whenFinished (core/Background.h) instead. A `.then(` whose first argument is not a lambda or
a launch policy passes only when its line carries a comment `// then-context-safe: <why>`.
Prints every breach, exits 1 on any. With `--self-test` checks its own matching first.
"""
import pathlib
import re
import sys

MARKER = re.compile(r"//.*\bthen-context-safe:\s*\S")
# The first argument of .then(, up to the first comma or bracket: a lambda or QtFuture::Launch is fine.
CALL = re.compile(r"\.\s*then\s*\(\s*(?!\[|\)|QtFuture::Launch)")


def strip_comments(text: str) -> str:
    """Blanks comments and string literals, keeping line breaks so line numbers stay true."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(c if c == "\n" else " " for c in text[i:j]))
            i = j
        elif text[i] == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append('"' + " " * (min(j, n) - i - 1))
            i = j
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def breaches_in(text: str):
    lines = text.splitlines()
    code = strip_comments(text)
    for m in CALL.finditer(code):
        line_no = code.count("\n", 0, m.start()) + 1
        if MARKER.search(lines[line_no - 1]):
            continue
        yield line_no, lines[line_no - 1].strip()


def self_test():
    cases = [
        ("future.then(this, [](int) {});", 1),
        ("future.then(\n    context, [](int) {});", 1),
        ("QtConcurrent::run(work).then(job, fn);", 1),
        ("future.then([](int) {});", 0),
        ("future.then(QtFuture::Launch::Async, [](int) {});", 0),
        ("future.then(this, fn);  // then-context-safe: finished on this thread before attaching", 0),
        ("future.then(this, fn);  // then-context-safe:", 1),
        ("// do not write future.then(context, fn) here", 0),
        ('log("future.then(context)");', 0),
        ("/* future.then(this, fn) */", 0),
    ]
    failed = [(src, want) for src, want in cases if len(list(breaches_in(src))) != want]
    for src, want in failed:
        print(f"self-test: expected {want} breach(es) in {src!r}")
    return not failed


args = [a for a in sys.argv[1:] if a != "--self-test"]
if "--self-test" in sys.argv and not self_test():
    sys.exit(1)
src = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parents[2] / "src")
breaches = []
for path in sorted(list(src.rglob("*.h")) + list(src.rglob("*.cpp"))):
    rel = path.relative_to(src).as_posix()
    for line_no, line in breaches_in(path.read_text(errors="replace")):
        breaches.append(f"{rel}:{line_no}: a continuation with a context: {line} (use whenFinished)")
for breach in breaches:
    print(breach)
print(f"{len(breaches)} continuations with a context")
sys.exit(1 if breaches else 0)
