#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

// Whether the toolkit will find a display, asked before it is started: without one it aborts the
// process. The check follows the toolkit's own choice of platform: the -platform option, else
// QT_QPA_PLATFORM, else the session type (X11 by default), each a list tried in order (";").
namespace DisplayCheck {

enum class Kind { x11, wayland };

// One display the toolkit would try: the name it would connect to (empty: none given).
struct Tried {
    Kind kind = Kind::x11;
    QByteArray name;
    bool operator==(const Tried&) const = default;
};

struct Outcome {
    bool found = false;
    QList<Tried> tried;  // in the toolkit's order; what was looked for when nothing was found
};

// Whether something answers there; a name given, never empty (the probes are not asked then).
struct Probes {
    std::function<bool(const QByteArray& x11Name)> x11Answers;
    std::function<bool(const QByteArray& waylandSocketPath)> waylandAnswers;
};

// arguments: without the program's name; variable: the environment's value of a name (empty when
// unset). A platform needing no display (offscreen, minimal, vnc, …) is found at once.
Outcome check(const QStringList& arguments, const std::function<QByteArray(const char*)>& variable,
              const Probes& probes);

// This system's probes: a connection to the X server, and to the Wayland compositor's socket.
Probes systemProbes();

}  // namespace DisplayCheck
