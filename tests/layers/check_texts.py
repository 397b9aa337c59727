#!/usr/bin/env python3
"""Refuses string literals in src/ that speak of another system.

A text shown here must be true on a Linux desktop: no macOS, Mac or MacBook (also the Polish "Maca",
"Macu", "Makiem"), Apple, iCloud, Carbon, pmset, Safari, Finder or the Dock, and no "Command +" or
⌘ ⌥ ⌃ key symbols (shortcuts
are written "Super+Tab", "Ctrl+Alt+←" by VaneShortcut::label). Comments are not looked at. A literal
that must keep such a word (a stored value of the old settings, an identifier) goes in ALLOWED with
the reason; an allowance that no longer matches anything fails too, so the list stays short.
Prints every breach, exits 1 on any. With `--self-test` checks its own matching first.
"""
import pathlib
import re
import sys

WORDS = re.compile(r"macOS|\bMa(?:c|ca|cu|kiem|cem|cBook\w*)\b|\bApple\b|iCloud|Carbon|pmset|Safari|Finder|\bDock\b|"
                   r"\bCommand ?\+|\bOption ?\+|[⌘⌥⌃]|\\u23(?:18|25|03)")

# (file under src/, text inside the literal, why it may stay)
ALLOWED = [
    ("core/VaneSettings.cpp", "Domyślna macOS",
     "the system-default browser choice as older settings files stored it, read so they still load"),
    ("core/VaneSettings.cpp", "Safari", "the stored value of a browser choice of older settings, read so the file still loads"),
]


def literals(text: str):
    """Yields (line number, contents) of each ordinary or raw string literal outside comments."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif c == "'" and not text[i - 1:i].isalnum():
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif text.startswith('R"', i) and not (text[i - 1:i].isalnum() or text[i - 1:i] == "_"):
            open_end = text.find("(", i + 2)
            delim = ")" + text[i + 2:open_end] + '"'
            j = text.find(delim, open_end)
            j = n if j < 0 else j
            yield line, text[open_end + 1:j]
            line += text.count("\n", i, j)
            i = j + len(delim)
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            yield line, text[i + 1:j]
            i = j + 1
        else:
            i += 1


def breaches_in(rel: str, text: str, used: set):
    for line_no, literal in literals(text):
        if not WORDS.search(literal):
            continue
        allowance = next((k for k, a in enumerate(ALLOWED) if a[0] == rel and a[1] in literal), None)
        if allowance is not None:
            used.add(allowance)
            continue
        yield line_no, literal


def self_test():
    cases = [
        ('label("Open at login with macOS");', 1),
        ('x = "na tym Macu";', 1),
        ('x = "Utrzymuje Maca w gotowości";', 1),
        ('x = "⌘Tab"; y = "⌥V";', 2),
        ('x = "Machine"; y = "macmini"; z = "Makefile";', 0),
        ('// the Mac build used pmset here\nx = "logind";', 0),
        ('/* "Safari" */ x = "Firefox";', 0),
        ('x = "say \\"Finder\\" here";', 1),
        ("c = '\"'; x = \"Dock\";", 1),
        ('x = R"(Carbon "quoted")";', 1),
        ('x = "Docker";', 0),
        ('x = QString::fromUtf8("\\u2325\\u21B5");', 1),
        ('x = "Only built-in MacBook screen"; y = "Apple Music";', 2),
        ('x = "Quit with Command + Q"; y = "Run the command + args";', 1),
    ]
    failed = [(src, want) for src, want in cases if len(list(breaches_in("x.cpp", src, set()))) != want]
    for src, want in failed:
        print(f"self-test: expected {want} breach(es) in {src!r}")
    return not failed


args = [a for a in sys.argv[1:] if a != "--self-test"]
if "--self-test" in sys.argv and not self_test():
    sys.exit(1)
src = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parents[2] / "src")
breaches, used = [], set()
for path in sorted(list(src.rglob("*.h")) + list(src.rglob("*.cpp"))):
    rel = path.relative_to(src).as_posix()
    for line_no, literal in breaches_in(rel, path.read_text(errors="replace"), used):
        breaches.append(f"{rel}:{line_no}: a text of another system: \"{literal}\"")
for k, (rel, text, why) in enumerate(ALLOWED):
    if k not in used:
        breaches.append(f"{rel}: allowance for \"{text}\" matches nothing ({why}); remove it")
for breach in breaches:
    print(breach)
print(f"{len(breaches)} texts of another system")
sys.exit(1 if breaches else 0)
