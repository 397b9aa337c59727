#!/usr/bin/env python3
"""Holds the one mover: every move of another application's window goes through the layouts'
mover (src/windows/layouts/WindowMoves.cpp: the window's hints, its earlier moves, the answer
read back), so no other file of src/ above the platform asks a window server for a frame.

A call `x->setFrame(` or `x.setFrame(` (also `x().setFrame(`) breaks the rule when `x` is
declared as a window server (a pointer, reference, smart pointer or accessor of a type named
`...WindowServer`) in the file itself or in a header of src/ it includes, directly or not. The
platform (the server and its backends) is below the rule; no file outside src/platform/linux
names the backend's mover (XcbFrameMover). Prints every breach, exits 1 on any. With
`--self-test` checks its own matching on small made-up trees first.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cxx_classes import strip  # noqa: E402
from tree_fixture import written_tree  # noqa: E402

MOVER = "windows/layouts/WindowMoves.cpp"
SERVER_TYPE = r"\b\w*WindowServer\b"
DECLARED = [
    # WindowServer* windows, WindowServer& m_server, const XcbWindowServer* server() const
    re.compile(SERVER_TYPE + r"\s*(?:const\s*)?[*&]+\s*(?:const\s+)?(\w+)"),
    # std::unique_ptr<WindowServer> server, QPointer<const WindowServer> server
    re.compile(r"<\s*(?:const\s+)?" + SERVER_TYPE + r"\s*>\s*(\w+)"),
]
CALL = re.compile(r"\b(\w+)\s*(?:\(\s*\))?\s*(?:->|\.)\s*setFrame\s*\(")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def breaches_in(src: pathlib.Path):
    files = {p.relative_to(src).as_posix(): p.read_text(errors="replace")
             for p in sorted(list(src.rglob("*.h")) + list(src.rglob("*.cpp")))}
    code = {rel: strip(text) for rel, text in files.items()}
    own_names = {rel: {m.group(1) for pattern in DECLARED for m in pattern.finditer(text)}
                 for rel, text in code.items()}
    # Include lines are read from the text itself: strip blanks them.
    includes = {rel: [t for t in INCLUDE.findall(files[rel]) if t in files] for rel in files}

    def names_seen(rel):
        seen, stack, names = set(), [rel], set()
        while stack:
            at = stack.pop()
            if at in seen:
                continue
            seen.add(at)
            names |= own_names[at]
            stack.extend(includes[at])
        return names

    for rel, text in code.items():
        if rel.startswith("platform/"):
            continue
        for line_no, line in enumerate(text.splitlines(), 1):
            if re.search(r"\bXcbFrameMover\b", line):
                yield f"{rel}:{line_no}: names the backend's mover XcbFrameMover"
        if rel == MOVER:
            continue
        servers = names_seen(rel)
        for m in CALL.finditer(text):
            if m.group(1) in servers:
                line_no = text.count("\n", 0, m.start()) + 1
                yield (f"{rel}:{line_no}: asks the window server {m.group(1)} for a frame outside the one mover "
                       f"({MOVER}, through WindowManager::moveWindow)")


def self_test():
    cases = [
        ("a second door in a window layer", {
            "platform/WindowServer.h": "class WindowServer { public: virtual int setFrame(int, QRect) = 0; };\n",
            "windows/Layer.h": '#include "platform/WindowServer.h"\nclass Layer { WindowServer& m_server; };\n',
            "windows/Layer.cpp": '#include "windows/Layer.h"\n\nbool Layer::move(QRect f) {\n'
                                 "    return m_server.setFrame(1, f) == 0;\n}\n",
        }, ["windows/Layer.cpp:4:"]),
        ("the mover itself and the platform's own server", {
            "platform/WindowServer.h": "class WindowServer {};\n",
            "platform/linux/XcbWindowServer.cpp": "XcbFrameMover m; int XcbWindowServer::setFrame() { return mover->setFrame(); }\n",
            "windows/layouts/WindowMoves.cpp": '#include "platform/WindowServer.h"\n'
                                               "void f(WindowServer* windows) { windows->setFrame(1, {}); }\n",
        }, []),
        ("another class's setFrame and one named in a comment", {
            "system/Overlays.h": "class Overlays { public: virtual void setFrame(int, QRect) = 0; };\n",
            "system/Dimmer.cpp": '#include "system/Overlays.h"\nvoid d(Overlays* windows) { windows->setFrame(1, {}); }\n'
                                 "// server.setFrame(window, frame) is the mover's\n",
            "windows/Panel.cpp": "void p(QLineEdit* search, WindowServer* server) { search->setFrame(false); }\n",
        }, []),
        ("through a services record two includes away and through an accessor", {
            "platform/Platform.h": "struct Platform { WindowServer* windows = nullptr; };\n",
            "windows/Services.h": '#include "platform/Platform.h"\nstruct Services { const Platform* p; };\n',
            "windows/Follow.cpp": '#include "windows/Services.h"\n'
                                  "void f() { Platform::current().windows->setFrame(1, {}); }\n",
            "app/Hub.h": "class Hub { std::unique_ptr<XcbWindowServer> m_windows; XcbWindowServer* server() const; };\n",
            "app/Hub.cpp": '#include "app/Hub.h"\nvoid Hub::go() {\n    server()->setFrame(2, {});\n'
                           "    m_windows->setFrame(3, {});\n}\n",
        }, ["windows/Follow.cpp:2:", "app/Hub.cpp:3:", "app/Hub.cpp:4:"]),
        ("the backend's mover named above the platform", {
            "app/Factory.cpp": '#include "platform/linux/XcbFrameMover.h"\nauto m = XcbFrameMover::open();\n',
        }, ["app/Factory.cpp:2: names the backend's mover"]),
    ]
    ok = True
    for title, tree, expected in cases:
        with written_tree(tree) as src:
            found = list(breaches_in(src))
        if len(found) != len(expected) or not all(any(b.startswith(e) for b in found) for e in expected):
            print(f"self-test: {title}: expected {expected}, found {found}")
            ok = False
    return ok


args = [a for a in sys.argv[1:] if a != "--self-test"]
if "--self-test" in sys.argv and not self_test():
    sys.exit(1)
source = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parents[2] / "src")
breaches = list(breaches_in(source))
for breach in breaches:
    print(breach)
print(f"{len(breaches)} moves outside the one mover")
sys.exit(1 if breaches else 0)
