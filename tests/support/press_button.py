#!/usr/bin/env python3
"""Presses a push button of a running application through the accessibility bus, by its name.

press_button.py PID LIMIT_MS NAME...: looks through the application of process PID until it
shows exactly one enabled push button named one of NAME, invokes its press action and waits
until the press has acted. Prints "pressed" and exits 0 then; exits 1 with what it last saw when
LIMIT_MS pass first. Keys and the keyboard focus play no part: nothing else can be pressed.

For a button that is disabled while what it started runs (a task's Run), or that ends the
application (its Quit). A Qt button acts on its press a moment later, held down meanwhile, and the
page may replace its controls in that moment. Once the held button is gone, its namesake tells
what became of the press: disabled, it acted; enabled, the press went with the old button, and
the new one is pressed ("again"). An application that left the bus has ended ("ended").
"""
import sys
import time

import pyatspi
from gi.repository import Atspi


def say(line):
    print(line, flush=True)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                # Asked afresh every time: a cached state may lag behind the program.
                app.setCacheMask(Atspi.Cache.NONE)
                return app
        except Exception:
            pass
    return None


def showing_buttons(node, names, found):
    states = node.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return found
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name in names:
        found.append((node, states.contains(pyatspi.STATE_ENABLED)))
    for child in node:
        if child is not None:
            showing_buttons(child, names, found)
    return found


def look(pid, names):
    """The showing buttons of those names, each with whether it is enabled; None without the application."""
    app = application(pid)
    if app is None:
        return None
    try:
        return showing_buttons(app, names, [])
    except Exception:  # the page changed under the walk
        return []


def press(button):
    action = button.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == "Press":
            return action.doAction(index)
    return False


def held(button):
    """True while held down, False once released, None once gone."""
    try:
        states = button.getState()
    except Exception:
        return None
    if states.contains(pyatspi.STATE_DEFUNCT):
        return None
    return states.contains(pyatspi.STATE_PRESSED)


def main():
    pid, limit_ms, names = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    # No call may give up before the whole look does: a press answered late would be taken for none.
    Atspi.set_timeout(limit_ms, limit_ms)
    deadline = time.monotonic() + limit_ms / 1000
    seen = "no application of pid %d on the accessibility bus" % pid
    pressed = None  # the button held down by the press
    lost = False  # a pressed button went away while held
    while time.monotonic() < deadline:
        if pressed is not None:
            state = held(pressed)
            if state is False:
                say("pressed")
                return 0
            if state is None:
                pressed, lost = None, True
        else:
            found = look(pid, names)
            if found is None and lost:
                say("ended")
                return 0
            if found is not None:
                enabled = [button for button, on in found if on]
                seen = "%d showing push buttons named %s, %d enabled" % (len(found), " or ".join(names), len(enabled))
                if lost and found and not enabled:
                    say("pressed")
                    return 0
                if len(enabled) == 1 and len(found) == 1:
                    if lost:
                        say("again")
                    try:
                        if press(enabled[0]):
                            pressed, lost = enabled[0], False
                    except Exception as error:
                        state = held(enabled[0])
                        if state is True:
                            pressed, lost = enabled[0], False
                        elif state is False:
                            say("the press failed: %s" % error)
                            return 1
                        # Gone before the press reached it: nothing was pressed.
        # A poll of the program's state, not a wait for time to pass.
        time.sleep(0.02)
    say(seen)
    return 1


if __name__ == "__main__":
    sys.exit(main())
