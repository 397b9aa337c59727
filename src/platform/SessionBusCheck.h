#pragma once

// Whether the session's D-Bus can be reached, asked before anything uses it. Where none runs,
// Qt's D-Bus (libdbus) and GLib each start one through `dbus-launch --autolaunch` when no address
// is set, and that bus outlives the program until the X display ends; so do the programs it starts.
#include <QByteArray>

namespace SessionBusCheck {

// Where the session bus is: DBUS_SESSION_BUS_ADDRESS when it is set and not empty, else the user's
// bus socket ($XDG_RUNTIME_DIR/bus) when there is one; empty when there is none.
QByteArray address();

// Where there is no bus, sets DBUS_SESSION_BUS_ADDRESS to an address both libraries refuse
// ("disabled:") for this process and every program it starts, so that none starts one, and says in
// the log which features need a bus. Call before the QApplication. Returns whether a bus is there.
bool preventAutolaunch();

// Whether two bus addresses lead to one bus: they name a socket in common (a path by its file, an
// abstract socket by its name; a guid aside). No bus (empty, "disabled:") reaches none.
bool sameBus(const QByteArray& first, const QByteArray& second);

}  // namespace SessionBusCheck
