// Reading 100 windows of 20 applications with all their facts, as the switcher does when it
// opens. Needs an X display with an EWMH window manager (Xvfb and openbox will do):
//   tests/support/run-test.sh --display -- build/bench/WindowServerBench
// Prints the time of the bare window read and of the whole listing with application identity.
#include "platform/linux/XcbWindowServer.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "windows/LiveAccessibilityWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Puts 100 windows on the display through a connection of their own, waits until the window
// manager lists them, then times two reads over 40 rounds: the bare one of XcbWindowServer, and
// the listing of LiveAccessibilityWindows, which builds on the same server object and an
// application directory. showDesk() makes the windows and returns their connection, which main()
// must hold open until the last round, because the X server destroys a client's windows when it
// disconnects. report() turns the collected times into one line per kind of read.
constexpr int kApps = 20;
constexpr int kWindows = 100;
constexpr int kRounds = 40;

struct App {
    const char* instance;
    const char* className;
    const char* title;
};

// What a developer's desktop holds: editors and terminals with many windows, a few others.
constexpr App kDesk[kApps] = {
    {"code", "Code", "ProcessManager.cpp — tolvane — Visual Studio Code"},
    {"gnome-terminal-server", "Gnome-terminal", "dev@box: ~/src/tolvane/build"},
    {"Navigator", "firefox-esr", "localhost:3000 — Mozilla Firefox"},
    {"chromium", "Chromium", "Pull request #412 · tolvane/tolvane - Chromium"},
    {"slack", "Slack", "Slack | #backend | Acme"},
    {"jetbrains-idea", "jetbrains-idea", "api-server – UserController.kt"},
    {"kate", "kate", "notes.md — Kate"},
    {"nautilus", "org.gnome.Nautilus", "src"},
    {"evince", "Evince", "rfc9110.pdf — HTTP Semantics"},
    {"thunderbird", "thunderbird", "Inbox - dev@example.com - Mozilla Thunderbird"},
    {"dbeaver", "DBeaver", "DBeaver 23.0 - orders"},
    {"postman", "Postman", "Postman"},
    {"gitg", "Gitg", "tolvane — gitg"},
    {"meld", "Meld", "Meld: ProcessManager.cpp"},
    {"gimp", "Gimp-2.10", "[icon] (imported)-1.0 (RGB color 8-bit gamma integer)"},
    {"keepassxc", "KeePassXC", "Passwords.kdbx - KeePassXC"},
    {"virt-manager", "Virt-manager", "Virtual Machine Manager"},
    {"spotify", "Spotify", "Spotify Premium"},
    {"zeal", "Zeal", "Qt 6 - QRect | Zeal"},
    {"xterm", "XTerm", "htop"},
};

// Waits for the server's answer, so it costs a round trip and is called once per name, before the
// window loop. The 0 asks for the atom to be created if it doesn't exist yet. The reply belongs to
// the caller and is freed here; without one the result is XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// Shows the windows from a connection of their own, as other programs would.
xcb_connection_t* showDesk() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t netName = intern(c, "_NET_WM_NAME"), utf8 = intern(c, "UTF8_STRING"),
                     pidAtom = intern(c, "_NET_WM_PID");
    for (int i = 0; i < kWindows; ++i) {
        // Five windows for each application. Window 45 belongs to row 5, has pid 50005 and carries
        // " (2)" after its title, while the first 20 titles stay bare.
        const App& app = kDesk[i % kApps];
        const xcb_window_t w = xcb_generate_id(c);
        const quint32 values[] = {screen->white_pixel};
        // Requests are queued without waiting for replies, and their errors are not looked at
        // here; main() learns from the stacking order how many windows came up.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 20 + i * 7, 20 + i * 5, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const QByteArray title = QByteArray(app.title) + (i >= kApps ? " (" + QByteArray::number(i / kApps) + ")" : "");
        // Format 8 counts bytes, so the length is that of the UTF-8 text and not its number of
        // characters.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, title.size(), title.constData());
        const quint32 pid = 50000 + quint32(i % kApps);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        // WM_CLASS holds two strings, each ended by a null byte. The length is passed from the
        // byte array, as strlen would stop after the instance name.
        const QByteArray wmClass = QByteArray(app.instance) + '\0' + app.className + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.size(),
                            wmClass.constData());
        // Mapped last, so that the window manager finds title, pid and class in place when it
        // takes the window over.
        xcb_map_window(c, w);
    }
    // Without the flush the last requests could stay in the client's buffer, and main() would wait
    // for windows that never appear.
    xcb_flush(c);
    return c;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. Of 40
// values the median is ms[20], the upper of the two middle ones.
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %6.2f ms   min %6.2f ms   max %6.2f ms\n", what, ms[ms.size() / 2], ms.front(),
                ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X display: run it under Xvfb with a window manager.\n");
        return 1;
    }
    XcbWindowServer server;
    QElapsedTimer opening;
    opening.start();
    // Has to be the first call on server, or the connecting would fall outside the measured time.
    const bool trusted = server.isTrusted();  // connects on first use
    std::printf("connecting and checking the window manager: %.2f ms\n", opening.nsecsElapsed() / 1e6);
    if (!trusted) {
        std::fprintf(stderr, "No EWMH window manager runs on this display.\n");
        return 1;
    }
    xcb_connection_t* desk = showDesk();
    if (!desk) return 1;
    QElapsedTimer wait;
    wait.start();
    while (server.stackingOrder().size() < kWindows && wait.elapsed() < 30000) QThread::msleep(50);
    std::printf("%lld managed windows of %d applications\n", qlonglong(server.stackingOrder().size()), kApps);

    XdgApplicationDirectory directory;
    // Uses server and directory, which are declared earlier and so outlive it.
    LiveAccessibilityWindows layer(server, &directory);
    std::vector<double> bare, listing;
    qsizetype windows = 0, entries = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        windows = server.windows().size();
        bare.push_back(t.nsecsElapsed() / 1e6);
        // Starts again from zero, so the bare read is not part of the listing time. Finding the
        // applications is, since the listing needs them as input.
        t.restart();
        const QList<RunningAppDescriptor> apps = layer.runningApplications();
        entries = layer.windows(apps, true, false).size();
        listing.push_back(t.nsecsElapsed() / 1e6);
    }
    // Both counts are those of the last round. All 40 rounds enter the figures, the first one
    // included, so a slow first read shows in the maximum and hardly in the median.
    std::printf("read %lld windows, listed %lld entries, %d rounds (goal: under 20 ms)\n", qlonglong(windows),
                qlonglong(entries), kRounds);
    report("window facts (one batched read)", bare);
    report("applications + their windows (two reads)", listing);
    xcb_disconnect(desk);
    return 0;
}
