#!/usr/bin/env python3
"""Checks what each library of src/ may include, beyond what the compiler already refuses.

platform: its own interfaces only (backends also their own folder); core: core and platform
interfaces; logic (core and engines): no view, tray, ui or app header, no xcb, D-Bus or widget
header; widgets: never the app (a view never takes the hub). A view (a file in a views/ folder)
includes no concrete engine header ("Live..."): it takes the interface of what it shows, and no
file casts down to one (dynamic_cast, qobject_cast or static_cast to "Live..."), nor to any other
class that implements an interface of src/ (a class with a pure virtual member). Folders
of src/ include each other without a cycle, sub-rooms (windows/switcher) as folders of their own
and a views/ folder as its room's (src/platform/linux counts as platform), and each room includes
only the rooms below it in the order docs/architecture.md draws. Prints every breach
and every cycle, exits 1 on any.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cxx_classes import classes  # noqa: E402

src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2] / "src")


def is_view(rel: str) -> bool:
    """The folder decides: every file under a views/ folder of a room is a view."""
    return "/views/" in rel


def layer(rel: str) -> str:
    stem = rel.rsplit(".", 1)[0]
    top = rel.split("/", 1)[0]
    if rel.startswith("platform/linux/"):
        return "backend"
    if top == "platform":
        return "platform"
    if top == "core":
        return "core"
    if top in ("ui", "tray") or is_view(rel):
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

breaches = []
# folder -> folder it includes -> the includes that make the edge
folder_edges = {}

def folder(rel: str) -> str:
    """A file's room: its folder without views/ (a room's views are the room's), so a sub-room
    (windows/switcher) is a folder of its own; the Linux backends are the platform's."""
    parts = [part for part in rel.split("/")[:-1] if part != "views"]
    if parts[:2] == ["platform", "linux"]:
        parts = ["platform"]
    return "/".join(parts)


def implementations(headers):
    """{class: its interface} for each class of the headers that derives, directly or through
    another class, from one with a pure virtual member."""
    found = [c for path in headers for c in classes(path.read_text(errors="replace"))]
    bases = {c.name: c.bases for c in found}
    interfaces = {c.name for c in found if c.pure_virtual}

    def interface_of(name, seen=()):
        for base in bases.get(name, []):
            if base in interfaces:
                return base
            if base not in seen:
                above = interface_of(base, seen + (name,))
                if above:
                    return above
        return None

    return {c.name: interface_of(c.name) for c in found if "::" not in c.name and interface_of(c.name)}


concrete = implementations(sorted(src.rglob("*.h")))
live_views = []
live_casts = []
concrete_casts = []
cast_to_live = re.compile(r"\b(dynamic_cast|qobject_cast|static_cast)\s*<\s*(const\s+)?(Live\w*)")
cast_to_class = re.compile(r"\b(dynamic_cast|qobject_cast|static_cast)\s*<\s*(?:const\s+)?(\w+)\s*[*&]")
for path in sorted(list(src.rglob("*.h")) + list(src.rglob("*.cpp"))):
    rel = path.relative_to(src).as_posix()
    own = layer(rel)
    text = path.read_text(errors="replace")
    for line_no, line in enumerate(text.splitlines(), 1):
        cast = cast_to_live.search(line.split("//", 1)[0])
        if cast:
            live_casts.append(f"{rel}:{line_no}: a {cast.group(1)} to the engine {cast.group(3)} bypasses its interface")
        for other in cast_to_class.finditer(line.split("//", 1)[0]):
            name = other.group(2)
            if name in concrete and not name.startswith("Live"):
                concrete_casts.append(f"{rel}:{line_no}: a {other.group(1)} to {name} bypasses its interface "
                                      f"{concrete[name]}")
        quoted = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if quoted:
            target = quoted.group(1)
            if (src / target).exists() and layer(target) not in allowed[own]:
                breaches.append(f"{rel}:{line_no}: a {own} file includes {target} ({layer(target)})")
            if (src / target).exists() and folder(rel) and folder(target) and folder(rel) != folder(target):
                folder_edges.setdefault(folder(rel), {}).setdefault(folder(target), []).append(f"{rel}:{line_no} -> {target}")
            if is_view(rel) and pathlib.PurePosixPath(target).name.startswith("Live"):
                live_views.append(f"{rel}:{line_no}: a view includes the engine {target}")
            continue
        banned = system_banned.get(own)
        if banned and re.match(r"\s*#\s*include\s+" + banned, line):
            breaches.append(f"{rel}:{line_no}: a {own} file includes {line.strip()}")


def folder_cycles(edges):
    """The strongly connected components of more than one folder (Tarjan's algorithm)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, {})):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(set(edges) | {t for targets in edges.values() for t in targets}):
        if node not in index:
            visit(node)
    return found


cycles = folder_cycles(folder_edges)

# The order docs/architecture.md draws between the rooms (top folders of src/): each may include
# only the rooms it names; sub-rooms follow their room.
lower = {"platform", "core", "ui"}
features = {"agents", "cleanup", "clipboard", "projects", "quit", "servers", "ssh", "system", "windows"}
room_order = {"platform": set(), "core": {"platform"}, "ui": {"platform", "core"}}
room_order.update({room: set(lower) for room in features})
room_order["projects"] = lower | {"servers"}
room_order["preferences"] = lower | features
room_order["onboarding"] = lower | features
room_order["tray"] = lower | features | {"preferences"}
room_order["app"] = lower | features | {"preferences", "onboarding", "tray"}
order_breaches = []
for source, targets in sorted(folder_edges.items()):
    for target, includes in sorted(targets.items()):
        a, b = source.split("/")[0], target.split("/")[0]
        if a == b:
            continue
        if a not in room_order:
            order_breaches.append(f"{includes[0]}: the room {a} has no place in the documented order")
        elif b not in room_order[a]:
            order_breaches.append(f"{includes[0]}: the room {a} may not include the room {b}")

for breach in breaches + live_views + live_casts + concrete_casts + order_breaches:
    print(breach)
for members in cycles:
    print(f"folders that include each other: {', '.join(members)}")
    for a in members:
        for b in members:
            for include in folder_edges.get(a, {}).get(b, []):
                print(f"  {include}")
print(f"{len(breaches)} layer breaches")
print(f"{len(cycles)} folder cycles")
print(f"{len(live_views)} views on Live engine headers")
print(f"{len(live_casts)} casts to Live engines")
print(f"{len(concrete_casts)} casts to other implementations of an interface")
print(f"{len(order_breaches)} includes against the order of the rooms")
sys.exit(1 if breaches or cycles or live_views or live_casts or concrete_casts or order_breaches else 0)
