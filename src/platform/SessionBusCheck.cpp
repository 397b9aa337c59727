#include "platform/SessionBusCheck.h"

#include "platform/LogCategories.h"

#include <QByteArray>

#include <sys/stat.h>

namespace SessionBusCheck {

QByteArray address() {
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) return given;
    // Where both libraries look when no address is set; anything but a socket is no bus.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    const QByteArray socket = runtime + "/bus";
    struct stat info {};
    if (::stat(socket.constData(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    return "unix:path=" + socket;
}

bool preventAutolaunch() {
    if (!address().isEmpty()) return true;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    qCWarning(lcPlatform) << "No session D-Bus (DBUS_SESSION_BUS_ADDRESS is unset and there is no "
                             "$XDG_RUNTIME_DIR/bus), and none is started. Without one: desktop notifications, the "
                             "desktop's appearance (dark mode, reduced motion), screen lock and session events, "
                             "keeping the screen awake, window tabs in the switcher (accessibility), following "
                             "the window manager's settings as they change, and a second start opening the "
                             "preferences of the running Tolvane.";
    return false;
}

}  // namespace SessionBusCheck
