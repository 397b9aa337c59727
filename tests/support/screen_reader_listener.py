#!/usr/bin/env python3
"""A screen reader's ears on the accessibility bus, for the keyboard tests.

Turns the screen reader flag on, as a screen reader does when it starts, listens to focus
changes and to every key press and release an application hands over, and prints one line per
key ("key press Return") so that a test can tell when an application's keys are passing through
the bus. Prints "ready" once it listens. Keeps no key for itself.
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


def on_key(event):
    kind = "press" if event.type == pyatspi.KEY_PRESSED_EVENT else "release"
    say("key %s %s" % (kind, event.event_string))
    return False


def main():
    screen_reader_on()
    pyatspi.Registry.registerEventListener(on_focus, "focus:")
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    # Every key with no modifier, with Shift and with Num Lock.
    pyatspi.Registry.registerKeystrokeListener(
        on_key, mask=[0, 1 << pyatspi.MODIFIER_SHIFT, 1 << pyatspi.MODIFIER_NUMLOCK],
        kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT), synchronous=True, preemptive=False)
    GLib.idle_add(lambda: say("ready") and False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    sys.exit(main())
