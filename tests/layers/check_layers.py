#!/usr/bin/env python3
"""Checks what each library of src/ may include, beyond what the compiler already refuses.

platform: its own interfaces only (backends also their own folder); core: core and platform
interfaces; logic (core and engines): no view, tray, ui or app header, no xcb, D-Bus or widget
header; widgets: never the app (a view never takes the hub). A view (a file of TOLVANE_VIEW_FILES)
includes no concrete engine header ("Live..."): it takes the interface of what it shows. Prints
every breach, exits 1 on any.
"""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2] / "src")
cmake = (src / "CMakeLists.txt").read_text()
views = set(re.search(r"set\(TOLVANE_VIEW_FILES(.*?)\)", cmake, re.S).group(1).split())

def layer(rel: str) -> str:
    stem = rel.rsplit(".", 1)[0]
    top = rel.split("/", 1)[0]
    if rel.startswith("platform/linux/"):
        return "backend"
    if top == "platform":
        return "platform"
    if top == "core":
        return "core"
    if top in ("ui", "tray") or stem in views:
        return "widgets"
    if top == "app" or rel == "main.cpp":
        return "app"
    return "logic"

allowed = {
    "platform": {"platform"},
    "backend": {"platform", "backend"},
    "core": {"core", "platform"},
    "logic": {"core", "platform", "logic"},
    "widgets": {"core", "platform", "logic", "widgets"},
    "app": {"core", "platform", "backend", "logic", "widgets", "app"},
}
system_banned = {
    "platform": r"<(xcb/|Qt(DBus|Gui|Widgets)/|QDBus|QWidget|QApplication|QGuiApplication)",
    "core": r"<(xcb/|X11/|Qt(DBus|Gui|Widgets)/|QDBus|QWidget|QApplication|QGuiApplication|QIcon|QColor|QImage|QPixmap)",
    "logic": r"<(xcb/|X11/|Qt(DBus|Gui|Widgets)/|QDBus|QWidget|QApplication|QGuiApplication|QIcon|QColor|QImage|QPixmap)",
    "widgets": r"<(xcb/|X11/|QDBus|QtDBus/)",
}

# Plain records a platform service fills, used by the platform as data only (no core code linked).
platform_records = {"core/BatteryStatus.h"}

breaches = []
live_views = []
for path in sorted(list(src.rglob("*.h")) + list(src.rglob("*.cpp"))):
    rel = path.relative_to(src).as_posix()
    own = layer(rel)
    text = path.read_text(errors="replace")
    for line_no, line in enumerate(text.splitlines(), 1):
        quoted = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if quoted:
            target = quoted.group(1)
            if own in ("platform", "backend") and target in platform_records:
                continue
            if (src / target).exists() and layer(target) not in allowed[own]:
                breaches.append(f"{rel}:{line_no}: a {own} file includes {target} ({layer(target)})")
            if rel.rsplit(".", 1)[0] in views and pathlib.PurePosixPath(target).name.startswith("Live"):
                live_views.append(f"{rel}:{line_no}: a view includes the engine {target}")
            continue
        banned = system_banned.get(own)
        if banned and re.match(r"\s*#\s*include\s+" + banned, line):
            breaches.append(f"{rel}:{line_no}: a {own} file includes {line.strip()}")

for breach in breaches + live_views:
    print(breach)
print(f"{len(breaches)} layer breaches")
print(f"{len(live_views)} views on Live engine headers")
sys.exit(1 if breaches or live_views else 0)
