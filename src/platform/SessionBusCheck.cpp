/*
 * Finds the session bus from the environment, keeps the libraries from launching one where there
 * is none, and compares bus addresses. preventAutolaunch() acts on what address() finds; once it
 * has written its marker, address() returns that marker instead of nothing. sameBus() reduces both
 * addresses to sets of comparable keys and looks for a shared one.
 */
#include "platform/SessionBusCheck.h"

#include "platform/LogCategories.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QSet>

#include <sys/stat.h>
#include <algorithm>

namespace SessionBusCheck {

QByteArray address() {
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) return given;
    // Where both libraries look when no address is set; anything but a socket is no bus.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    const QByteArray socket = runtime + "/bus";
    struct stat info {};
    // stat() follows links, so a link to a socket counts as the bus too.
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

namespace {

// The sockets an address names: "unix:path=/run/user/1000/bus;unix:abstract=/tmp/dbus-x,guid=…".
QSet<QByteArray> busPlaces(const QByteArray& address) {
    QSet<QByteArray> places;
    for (const QByteArray& entry : address.split(';')) {
        const qsizetype colon = entry.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray transport = entry.left(colon);
        if (transport == "disabled") continue;
        QByteArrayList kept;
        QByteArray path, abstract;
        for (const QByteArray& pair : entry.mid(colon + 1).split(',')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals <= 0) continue;
            // Decoding comes after the splitting, so an escaped comma stays inside its value:
            // "path=/tmp/a%2cb" gives "/tmp/a,b".
            const QByteArray key = pair.left(equals), value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
            // One address may carry the guid and the other not, so it must not take part in the
            // comparison.
            if (key == "guid") continue;
            if (key == "path") path = value;
            else if (key == "abstract") abstract = value;
            kept << key + '=' + value;
        }
        struct stat info {};
        // Device and inode identify the socket file, so two paths that reach it through different
        // links give the same key. A path that cannot be looked up falls through to the comparison
        // by text.
        if (transport == "unix" && !path.isEmpty() && ::stat(path.constData(), &info) == 0)
            places << "file:" + QByteArray::number(quint64(info.st_dev)) + ':' +
                          QByteArray::number(quint64(info.st_ino));
        else if (transport == "unix" && !abstract.isEmpty()) places << "abstract:" + abstract;
        else if (!kept.isEmpty()) {
            // Sorting makes the order of the pairs irrelevant: "tcp:port=1,host=a" and
            // "tcp:host=a,port=1" both become "tcp:host=a,port=1".
            std::sort(kept.begin(), kept.end());
            places << transport + ':' + kept.join(',');
        }
    }
    return places;
}

}  // namespace

bool sameBus(const QByteArray& first, const QByteArray& second) {
    // An address without a usable entry gives an empty set, which intersects nothing, not even
    // another empty one.
    return busPlaces(first).intersects(busPlaces(second));
}

}  // namespace SessionBusCheck
