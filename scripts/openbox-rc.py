#!/usr/bin/env python3
"""Writes an openbox configuration for the desktop scripts/launch.sh starts: the system's own,
with one desktop, no switching of desktops at the screen's edges and no Ctrl+Alt key bindings,
which Tolvane's window layouts use (Ctrl+Alt+arrows, Ctrl+Alt+F, ...).

Usage: openbox-rc.py SYSTEM_RC OUTPUT
"""
import sys
import xml.etree.ElementTree as ET

NS = "http://openbox.org/3.4/rc"


def main(source: str, target: str) -> None:
    ET.register_namespace("", NS)
    ET.register_namespace("xi", "http://www.w3.org/2001/XInclude")
    tree = ET.parse(source)
    root = tree.getroot()

    def child(parent, name):
        found = parent.find(f"{{{NS}}}{name}")
        if found is None:
            found = ET.SubElement(parent, f"{{{NS}}}{name}")
        return found

    keyboard = child(root, "keyboard")
    for bind in list(keyboard.findall(f"{{{NS}}}keybind")):
        if bind.get("key", "").upper().startswith("C-A-"):
            keyboard.remove(bind)
    child(child(root, "desktops"), "number").text = "1"
    child(child(root, "mouse"), "screenEdgeWarpTime").text = "0"
    tree.write(target, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
