#!/usr/bin/env python3
"""Runs the layer check on small made-up trees: a loop between feature folders fails it, folders
included one way down the documented order of the rooms pass and against it fail, a sub-room is a folder of its own (a room including the sub-room
that builds on it fails), the Linux backends count as the platform's folder, and a cast
down to a concrete "Live" engine fails it wherever it is written, and so does one down to any class
that implements an interface (a class with a pure virtual member), also through a class between."""
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from tree_fixture import written_tree  # noqa: E402

check = pathlib.Path(__file__).resolve().parent / "check_layers.py"


def run(files):
    # A list names the file's includes; a string is its text.
    texts = {name: content if isinstance(content, str) else "".join(f'#include "{t}"\n' for t in content)
             for name, content in files.items()}
    with written_tree(texts) as src:
        done = subprocess.run([sys.executable, str(check), str(src)], capture_output=True, text=True)
        return done.returncode, done.stdout


cases = [
    ("a loop of three feature folders", {
        "quit/Guard.cpp": ["system/Entry.h"], "system/Entry.h": ["agents/Format.h"],
        "agents/Format.h": ["quit/Guard.h"], "quit/Guard.h": [],
    }, 1, "folders that include each other: agents, quit, system"),
    ("the same folders one way only, down the order of the rooms", {
        "tray/Panel.cpp": ["preferences/Page.h"], "preferences/Page.h": ["clipboard/Entry.h"],
        "clipboard/Entry.h": ["core/Clock.h"], "core/Clock.h": [],
    }, 0, "0 includes against the order of the rooms"),
    ("one feature room on another, without a loop", {
        "clipboard/History.cpp": ["ssh/Server.h"], "ssh/Server.h": [],
    }, 1, "clipboard/History.cpp:1 -> ssh/Server.h: the room clipboard may not include the room ssh"),
    ("a sub-room on another room's", {
        "windows/layouts/Zone.cpp": ["agents/Usage.h"], "agents/Usage.h": [],
    }, 1, "the room windows may not include the room agents"),
    ("projects on servers, as drawn", {
        "projects/Hub.cpp": ["servers/Scan.h"], "servers/Scan.h": [],
    }, 0, "0 includes against the order of the rooms"),
    ("onboarding on preferences, which the order does not draw", {
        "onboarding/Wizard.cpp": ["preferences/Page.h"], "preferences/Page.h": [],
    }, 1, "the room onboarding may not include the room preferences"),
    ("a new room the order does not place", {
        "widgets2/Thing.cpp": ["core/Clock.h"], "core/Clock.h": [],
    }, 1, "the room widgets2 has no place in the documented order"),
    ("a backend and its interface", {
        "platform/Power.h": [], "platform/linux/UPower.cpp": ["platform/Power.h", "platform/linux/UPower.h"],
        "platform/linux/UPower.h": ["platform/Power.h"],
    }, 0, "0 folder cycles"),
    ("a model that qobject_casts to the live switcher", {
        "app/Model.cpp": "auto* s = qobject_cast<LiveWindowSwitcherManager*>(switcher);\n",
    }, 1, "app/Model.cpp:1: a qobject_cast to the engine LiveWindowSwitcherManager"),
    ("a dynamic_cast to a const live engine", {
        "onboarding/Wizard.cpp": "if (auto* m = dynamic_cast< const LiveQuitManager*>(q)) use(m);\n",
    }, 1, "a dynamic_cast to the engine LiveQuitManager"),
    ("a static_cast down to a live engine", {
        "app/Hub.cpp": "static_cast<LiveAgentMonitor&>(monitor).restart();\n",
    }, 1, "a static_cast to the engine LiveAgentMonitor"),
    ("casts to interfaces and a live engine named in a comment", {
        "app/Hub.cpp": "auto* s = qobject_cast<WindowSwitcherManager*>(o);  // not qobject_cast<LiveX*>\n"
                       "auto* d = qobject_cast<OverlayDisplayDimmer*>(o);\n",
    }, 0, "0 casts to Live engines"),
    ("a qobject_cast to the implementation of an interface", {
        "system/Dimmer.h": "class Dimmer : public QObject {\npublic:\n    virtual double level() const = 0;\n};\n",
        "system/OverlayDimmer.h": "class OverlayDimmer final : public Dimmer {\npublic:\n"
                                  "    double level() const override { return 0; }\n};\n",
        "app/Model.cpp": "auto* d = qobject_cast<OverlayDimmer*>(features.dimmer);\n",
    }, 1, "app/Model.cpp:1: a qobject_cast to OverlayDimmer bypasses its interface Dimmer"),
    ("a static_cast to a class two steps below the interface", {
        "system/Dimmer.h": "struct Dimmer {\n    virtual void cleanup() noexcept = 0;\n};\n"
                           "class BaseDimmer : public Dimmer {};\nclass RampDimmer : public BaseDimmer {};\n",
        "app/Hub.cpp": "static_cast<const RampDimmer&>(dimmer);\n",
    }, 1, "a static_cast to RampDimmer bypasses its interface Dimmer"),
    ("casts to the interface and to classes of no interface (a field set to 0 is no pure member)", {
        "system/Dimmer.h": "class Dimmer {\npublic:\n    virtual void cleanup() = 0;\n};\n"
                           "class Overlay : public QWidget {\n    int x = 0;\n};\n",
        "app/Hub.cpp": "qobject_cast<Dimmer*>(o); qobject_cast<Overlay*>(w); static_cast<QKeyEvent*>(e);\n",
    }, 0, "0 casts to other implementations of an interface"),
]
cases += [
    ("a view, known by its folder, on a live engine", {
        "ssh/views/Page.cpp": ["ssh/LiveSSHManager.h"], "ssh/LiveSSHManager.h": [],
    }, 1, "ssh/views/Page.cpp:1: a view includes the engine ssh/LiveSSHManager.h"),
    ("an engine on a view of its own room", {
        "ssh/Manager.cpp": ["ssh/views/Row.h"], "ssh/views/Row.h": [],
    }, 1, "ssh/Manager.cpp:1: a logic file includes ssh/views/Row.h (widgets)"),
    ("a view of a sub-room on its engines", {
        "windows/switcher/views/Row.cpp": ["windows/switcher/Session.h", "windows/Window.h"],
        "windows/switcher/Session.h": ["windows/Window.h"], "windows/Window.h": [],
    }, 0, "0 folder cycles"),
    ("a room's view on its sub-room, which builds on the room", {
        "windows/views/Icon.h": ["windows/switcher/Settings.h"],
        "windows/switcher/Settings.h": ["windows/Window.h"], "windows/Window.h": [],
    }, 1, "folders that include each other: windows, windows/switcher"),
    ("two sub-rooms one way only, each on the room", {
        "system/power/Battery.cpp": ["system/keepawake/Sleep.h", "system/Health.h"],
        "system/keepawake/Sleep.h": ["system/Health.h"], "system/Health.h": [],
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
