/*
 * Predicts whether the toolkit will find a display. platformNames() gives the list of platforms,
 * and check() walks it in order, ending at the first one that answers or needs no display.
 * Displays that did not answer are collected for the caller. Environment and connections are
 * reached only through the functions passed in.
 */
#include "platform/DisplayCheck.h"

namespace DisplayCheck {
namespace {

// The value of a toolkit option given as "-name value" or "--name value"; the last one counts, as
// for the toolkit.
QByteArray optionValue(const QStringList& arguments, const QString& name) {
    QByteArray value;
    // An option standing last has no value and is ignored. A value is stepped over once taken, so
    // it is not read as an option itself.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1Char('-') + name || argument == QLatin1String("--") + name)
            value = arguments[++i].toLocal8Bit();
    }
    return value;
}

QByteArray platformNames(const QStringList& arguments, const std::function<QByteArray(const char*)>& variable) {
    if (QByteArray given = optionValue(arguments, QStringLiteral("platform")); !given.isEmpty()) return given;
    if (QByteArray chosen = variable("QT_QPA_PLATFORM"); !chosen.isEmpty()) return chosen;
    // The toolkit leaves a Wayland session on GNOME to X11 unless asked.
    const QByteArray desktops = variable("XDG_CURRENT_DESKTOP").toLower() + variable("XDG_SESSION_DESKTOP").toLower();
    if (variable("XDG_SESSION_TYPE") == "wayland" && !desktops.contains("gnome")) return "wayland";
    return "xcb";
}

QByteArray waylandSocket(const std::function<QByteArray(const char*)>& variable) {
    QByteArray name = variable("WAYLAND_DISPLAY");
    if (name.isEmpty()) name = "wayland-0";
    // An absolute name is used as it is; otherwise "wayland-1" under "/run/user/1000" gives
    // "/run/user/1000/wayland-1".
    if (name.startsWith('/')) return name;
    const QByteArray runtime = variable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QByteArray() : runtime + '/' + name;
}

}  // namespace

Outcome check(const QStringList& arguments, const std::function<QByteArray(const char*)>& variable,
              const Probes& probes) {
    Outcome outcome;
    for (const QByteArray& entry : platformNames(arguments, variable).split(';')) {
        // Plugin options follow the colon and play no part in the choice: "xcb:a=1" is checked as
        // "xcb".
        const qsizetype options = entry.indexOf(':');
        const QByteArray plugin = (options < 0 ? entry : entry.left(options)).trimmed();
        if (plugin.isEmpty()) continue;
        Tried tried;
        bool answers = false;
        if (plugin == "xcb") {
            tried = {Kind::x11, optionValue(arguments, QStringLiteral("display"))};
            if (tried.name.isEmpty()) tried.name = variable("DISPLAY");
            answers = !tried.name.isEmpty() && probes.x11Answers(tried.name);
        } else if (plugin.startsWith("wayland")) {
            // A socket handed over by the compositor needs no name.
            if (!variable("WAYLAND_SOCKET").isEmpty()) return {true, {}};
            tried = {Kind::wayland, waylandSocket(variable)};
            answers = !tried.name.isEmpty() && probes.waylandAnswers(tried.name);
        } else {
            return {true, {}};
        }
        // Success returns a fresh outcome, dropping the failures gathered from earlier entries.
        if (answers) return {true, {}};
        // Different entries can lead to the same display, as "wayland;wayland-egl" does; it is
        // listed once.
        if (!outcome.tried.contains(tried)) outcome.tried << tried;
    }
    return outcome;
}

}  // namespace DisplayCheck
