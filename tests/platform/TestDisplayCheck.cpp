// Whether the toolkit will find a display, decided before it is started, the way it chooses its
// platform: the option, the variable, the session type; what was looked for when nothing was.
#include "platform/DisplayCheck.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

using DisplayCheck::Kind;
using DisplayCheck::Tried;

// Runs the display check against made-up arguments and environments, with two fake probes in place
// of a real X server and Wayland socket. Each case compares whether a display was found, what the
// outcome names as tried and which probes were asked. The last two can differ: an unset DISPLAY is
// named with an empty text though no probe was asked, and a successful search names nothing even
// if an earlier probe said no.
struct DisplayCase {
    const char* name;
    QStringList arguments;
    QHash<QByteArray, QByteArray> environment;
    bool found;
    QList<Tried> tried;  // what the outcome names
    QStringList asked;  // the probes asked, in order ("x11 :1", "wayland /r/wayland-0")
};

}  // namespace

// With wayland;xcb, runtime folder /r and DISPLAY :1, the check asks for /r/wayland-0, the default
// socket name, is refused, and then finds :1. Options go before variables, and whatever follows a
// colon, as in xcb:nograb, does not change the platform. offscreen, minimal and a socket handed
// over count as found with no probe.
TEST(DisplayCheck, FollowsTheToolkitsChoiceOfPlatformAndNamesWhatItLookedFor) {
    // Answering here: the X display :1 and the Wayland socket /r/wayland-1.
    const QList<DisplayCase> cases = {
        {"nothing set", {}, {}, false, {{Kind::x11, ""}}, {}},
        {"DISPLAY answers", {}, {{"DISPLAY", ":1"}}, true, {}, {"x11 :1"}},
        {"DISPLAY does not answer", {}, {{"DISPLAY", ":2"}}, false, {{Kind::x11, ":2"}}, {"x11 :2"}},
        {"-display wins over DISPLAY", {"-display", ":2"}, {{"DISPLAY", ":1"}}, false, {{Kind::x11, ":2"}}, {"x11 :2"}},
        {"--display the same", {"--settings", "--display", ":1"}, {}, true, {}, {"x11 :1"}},
        {"offscreen needs none", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, true, {}, {}},
        {"the option wins over the variable", {"-platform", "minimal"}, {{"QT_QPA_PLATFORM", "xcb"}}, true, {}, {}},
        {"and the other way", {"--platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false, {{Kind::x11, ""}}, {}},
        {"the last option counts", {"-platform", "offscreen", "-platform", "xcb:nograb"}, {}, false, {{Kind::x11, ""}}, {}},
        {"a list is tried in order",
         {},
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"XDG_RUNTIME_DIR", "/r"}, {"DISPLAY", ":1"}},
         true,
         {},
         {"wayland /r/wayland-0", "x11 :1"}},
        {"nothing of a list answers",
         {},
         {{"QT_QPA_PLATFORM", "wayland-egl;xcb"}, {"XDG_RUNTIME_DIR", "/r"}},
         false,
         {{Kind::wayland, "/r/wayland-0"}, {Kind::x11, ""}},
         {"wayland /r/wayland-0"}},
        {"a Wayland session",
         {},
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/r"}, {"DISPLAY", ":2"}},
         true,
         {},
         {"wayland /r/wayland-1"}},
        {"a Wayland session on GNOME is left to X11",
         {},
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"DISPLAY", ":1"}},
         true,
         {},
         {"x11 :1"}},
        {"an X11 session", {}, {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":2"}}, false, {{Kind::x11, ":2"}}, {"x11 :2"}},
        {"a socket path", {}, {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "/r/wayland-1"}}, true, {},
         {"wayland /r/wayland-1"}},
        {"no runtime folder to look in", {}, {{"QT_QPA_PLATFORM", "wayland"}}, false, {{Kind::wayland, ""}}, {}},
        {"a socket handed over", {}, {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "5"}}, true, {}, {}},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The probes write into this list by reference, so each case needs a fresh one.
        QStringList asked;
        const DisplayCheck::Probes probes{
            [&](const QByteArray& name) {
                // The question is noted before it is answered, so refused displays are listed too.
                asked << "x11 " + QString::fromLatin1(name);
                return name == ":1";
            },
            [&](const QByteArray& path) {
                asked << "wayland " + QString::fromLatin1(path);
                return path == "/r/wayland-1";
            }};
        // A variable the case does not set reads as an empty array, and the real environment of
        // the test run is never consulted here.
        const auto variable = [&](const char* name) { return c.environment.value(name); };
        const DisplayCheck::Outcome outcome = DisplayCheck::check(c.arguments, variable, probes);
        EXPECT_EQ(outcome.found, c.found);
        EXPECT_EQ(outcome.tried, c.tried);
        // Comparing the whole list in order also catches a probe asked after a display was already
        // found, or asked for a platform that needs none.
        EXPECT_EQ(asked, c.asked);
    }
}
