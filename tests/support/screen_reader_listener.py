#!/usr/bin/env python3
"""A screen reader's ears on the accessibility bus, for the keyboard tests.

Turns the screen reader flag on, as a screen reader does when it starts, listens to focus
changes and to every key press and release an application hands over, and prints one line per
key ("key press Return") so that a test can tell when an application's keys are passing through
the bus. Prints "ready" once it listens.

Keeps no key for itself, unless told on its input: "keep Return 3" keeps the next three presses of
Return and their releases, as a screen reader keeps its own commands (its listener is synchronous
and preemptive, and says the key is consumed), and prints "kept press Return 1" and so on.
"""
import sys

import pyatspi
from gi.repository import Gio, GLib


def say(line):
    print(line, flush=True)


def screen_reader_on():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 20000, None)


def on_focus(event):
    pass


# The key to keep, how many of its presses are still to keep, how many were kept, and the
# hardware codes of kept presses whose releases are still to come.
keeping = {"key": None, "left": 0, "kept": 0}
kept_down = set()


def on_key(event):
    kind = "press" if event.type == pyatspi.KEY_PRESSED_EVENT else "release"
    say("key %s %s" % (kind, event.event_string))
    if kind == "press" and event.event_string == keeping["key"] and keeping["left"] > 0:
        keeping["left"] -= 1
        keeping["kept"] += 1
        kept_down.add(event.hw_code)
        say("kept press %s %d" % (event.event_string, keeping["kept"]))
        return True
    if kind == "release" and event.hw_code in kept_down:
        kept_down.discard(event.hw_code)
        return True
    return False


def on_input(source, condition):
    line = source.readline()
    if not line:
        return False
    words = line.split()
    if len(words) == 3 and words[0] == "keep":
        keeping.update(key=words[1], left=int(words[2]), kept=0)
        say("keeping %s %s" % (words[1], words[2]))
    return True


def main():
    screen_reader_on()
    pyatspi.Registry.registerEventListener(on_focus, "focus:")
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    # Every key with no modifier, with Shift and with Num Lock.
    pyatspi.Registry.registerKeystrokeListener(
        on_key, mask=[0, 1 << pyatspi.MODIFIER_SHIFT, 1 << pyatspi.MODIFIER_NUMLOCK],
        kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT), synchronous=True, preemptive=True)
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    GLib.idle_add(lambda: say("ready") and False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    sys.exit(main())
