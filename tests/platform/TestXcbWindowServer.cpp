// tolvane-test: display
// tolvane-test: managers xfwm4 mutter i3:FrameRefusals kwin_x11:FrameRefusals
// The window server against a real X server and a window manager (openbox unless TOLVANE_TEST_WM
// names another), with three real client processes
// (this binary started again as a plain X client), checked against what wmctrl, xprop,
// xwininfo and xdotool report.
#include "platform/linux/EwmhFacts.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowServer.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"
#include "windows/LiveAccessibilityWindows.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <array>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

std::ostream& operator<<(std::ostream& os, const QRect& r) {
    return os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

// Started with TOLVANE_TEST_WINDOW_CLIENT=<title>, this binary is one plain X client: it shows
// one window with that title and its pid, prints the window id and waits until it is killed. A
// title beginning "Remote" makes it a client of another machine.
void setProperty(xcb_connection_t* c, xcb_window_t w, const char* name, const char* type, int format,
                 const void* data, quint32 length) {
    auto intern = [c](const char* n) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(n), n), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(name), intern(type), format, length, data);
}

int runAsClient() {
    const char* title = std::getenv("TOLVANE_TEST_WINDOW_CLIENT");
    if (!title) return 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) std::_Exit(2);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const quint32 values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    setProperty(c, w, "_NET_WM_NAME", "UTF8_STRING", 8, title, std::strlen(title));
    setProperty(c, w, "WM_NAME", "STRING", 8, title, std::strlen(title));
    quint32 pid = quint32(::getpid());
    if (std::strncmp(title, "Remote", 6) == 0) {
        // A client of another machine (ssh -X): its pid names a process over there, none here.
        static const char machine[] = "far.example.org";
        setProperty(c, w, "WM_CLIENT_MACHINE", "STRING", 8, machine, std::strlen(machine));
        pid = 4194305;  // past any pid_max
    }
    setProperty(c, w, "_NET_WM_PID", "CARDINAL", 32, &pid, 1);
    // Titles beginning "Fixed" ask for one size only; "Stepped" grow by 7 x 13 cells, as a terminal does.
    std::array<quint32, 18> hints{};
    if (std::strncmp(title, "Fixed", 5) == 0) {
        hints[0] = 16 | 32;  // PMinSize | PMaxSize
        hints[5] = hints[7] = 400;
        hints[6] = hints[8] = 300;
    } else if (std::strncmp(title, "Stepped", 7) == 0) {
        hints[0] = 64 | 256;  // PResizeInc | PBaseSize
        hints[9] = 7;
        hints[10] = 13;
        hints[15] = 4;
        hints[16] = 4;
    }
    if (hints[0]) setProperty(c, w, "WM_NORMAL_HINTS", "WM_SIZE_HINTS", 32, hints.data(), hints.size());
    static const char wmClass[] = "tolvane-client\0TolvaneClient";
    setProperty(c, w, "WM_CLASS", "STRING", 8, wmClass, sizeof(wmClass));
    xcb_map_window(c, w);
    xcb_flush(c);
    std::printf("%u\n", w);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
    std::_Exit(0);
}
const int kRunAsClient = runAsClient();

QString run(const QString& program, const QStringList& args) { return runTool(program, args); }

using Client = WindowClient;

// The client area's absolute origin and size as xwininfo prints them.
QRect xwininfoClient(quint64 window) {
    const QString out = run("xwininfo", {"-id", QString::number(window)});
    auto number = [&](const char* label) {
        const QRegularExpressionMatch m = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

QList<int> frameExtents(quint64 window) {
    const QString out = run("xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
    QList<int> values;
    for (const QString& part : out.section('=', 1).split(',', Qt::SkipEmptyParts)) values << part.trimmed().toInt();
    return values;
}

bool hidden(quint64 window) {
    return run("xprop", {"-id", QString::number(window), "_NET_WM_STATE"}).contains("_NET_WM_STATE_HIDDEN");
}

// The part of the primary screen the window manager leaves to windows (icewm's taskbar and
// fluxbox's toolbar take some), read as the program reads it: kwin sets no _NET_WORKAREA until
// a while after it starts, i3 none at all.
QRect workArea() {
    const QList<ScreenArea> areas = QtScreens().areas();
    return areas.isEmpty() ? QRect() : areas.first().visible;
}
QRect leftHalf() {
    const QRect area = workArea();
    return QRect(area.x(), area.y(), area.width() / 2, area.height());
}
QRect rightHalf() {
    const QRect area = workArea();
    return QRect(area.x() + area.width() / 2, area.y(), area.width() - area.width() / 2, area.height());
}

// _NET_ACTIVE_WINDOW's window (xfwm4 writes a second value after it).
quint64 activeOnRoot() {
    return run("xprop", {"-root", "_NET_ACTIVE_WINDOW"}).section('#', 1).section(',', 0, 0).trimmed().toULongLong(nullptr, 16);
}

bool near(const QRect& a, const QRect& b) {
    return qAbs(a.x() - b.x()) <= 1 && qAbs(a.y() - b.y()) <= 1 && qAbs(a.width() - b.width()) <= 1 &&
           qAbs(a.height() - b.height()) <= 1;
}

class RealWindows : public ::testing::Test {
protected:
    static inline std::vector<Client>* clients = nullptr;

    static void SetUpTestSuite() {
        clients = new std::vector<Client>;
        for (const char* title : {"Alpha editor", "Beta — zażółć", "Gamma"}) {
            Client client;
            client.start("TOLVANE_TEST_WINDOW_CLIENT", QString::fromUtf8(title));
            clients->push_back(std::move(client));
        }
        run("xdotool", {"windowminimize", QString::number(clients->at(1).window)});
        waitUntil([] { return hidden(clients->at(1).window); }, 10000);
    }
    static void TearDownTestSuite() {
        for (Client& client : *clients) client.stop();
        delete clients;
        clients = nullptr;
    }
    // A loaded machine stretches the window manager's answer past the program's own limit; only its
    // answer ends these moves.
    void SetUp() override { server.setMoveAnswerLimit(120000); }

    XcbWindowServer server;
};

TEST_F(RealWindows, ListsClientsInStackingOrderWithWhatWmctrlAndXpropReport) {
    ASSERT_TRUE(server.isAvailable());
    EXPECT_TRUE(server.isTrusted());
    for (const Client& c : *clients) ASSERT_NE(c.window, 0u) << c.title.toStdString();

    // xprop prints the stacking list bottom to top.
    const QString stacking = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QList<quint64> expectedOrder;
    for (const QString& id : stacking.section('#', 1).split(',', Qt::SkipEmptyParts))
        expectedOrder.prepend(id.trimmed().toULongLong(nullptr, 16));
    const QList<WindowFacts> listed = server.windows();
    QList<quint64> order;
    for (const WindowFacts& f : listed) order << f.window;
    EXPECT_EQ(order, expectedOrder);

    const QString wmctrl = run("wmctrl", {"-lp"});
    for (const Client& c : *clients) {
        const auto it = std::find_if(listed.begin(), listed.end(), [&](const WindowFacts& f) { return f.window == c.window; });
        ASSERT_NE(it, listed.end()) << c.title.toStdString();
        // wmctrl -lp: id, desktop, pid, host, title.
        const QRegularExpression line(QString::asprintf("0x%08llx\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+(.*)", c.window));
        const QRegularExpressionMatch m = line.match(wmctrl);
        ASSERT_TRUE(m.hasMatch()) << wmctrl.toStdString();
        EXPECT_EQ(it->pid, m.captured(1).toInt());
        EXPECT_EQ(it->pid, c.pid);
        EXPECT_EQ(it->title, m.captured(2).trimmed());
        EXPECT_EQ(it->title, c.title);
        EXPECT_EQ(it->minimized, hidden(c.window)) << c.title.toStdString();
        EXPECT_EQ(it->kind, WindowKind::Standard);
        EXPECT_EQ(it->className, "TolvaneClient");
        if (!it->minimized) {
            const QRect client = xwininfoClient(c.window);
            const QList<int> e = frameExtents(c.window);
            ASSERT_EQ(e.size(), 4);
            EXPECT_EQ(it->frame, QRect(client.x() - e[0], client.y() - e[2], client.width() + e[0] + e[1],
                                       client.height() + e[2] + e[3]));
        }
    }
    EXPECT_TRUE(std::find_if(listed.begin(), listed.end(), [](const WindowFacts& f) {
                    return f.window == clients->at(1).window;
                })->minimized);
}

TEST_F(RealWindows, SetsAFrameToTheLeftHalfAsXwininfoAndWmctrlReadIt) {
    const Client& alpha = clients->at(0);
    const QRect leftHalf = ::leftHalf();
    ASSERT_EQ(server.setFrame(alpha.window, leftHalf), WindowServer::Status::Done);
    const QList<int> e = frameExtents(alpha.window);
    ASSERT_EQ(e.size(), 4);
    const QRect expectedClient(leftHalf.x() + e[0], leftHalf.y() + e[2], leftHalf.width() - e[0] - e[1],
                               leftHalf.height() - e[2] - e[3]);
    EXPECT_TRUE(waitUntil([&] { return near(xwininfoClient(alpha.window), expectedClient); }, 10000))
        << "xwininfo: " << xwininfoClient(alpha.window);
    const std::optional<QRect> readBack = server.frame(alpha.window);
    ASSERT_TRUE(readBack);
    EXPECT_TRUE(near(*readBack, leftHalf)) << *readBack;
    // wmctrl -lG prints the client size (its x and y add the frame offset once more, so only
    // the size is compared).
    const QRegularExpression line(QString::asprintf("0x%08llx\\s+\\S+\\s+-?\\d+\\s+-?\\d+\\s+(\\d+)\\s+(\\d+)", alpha.window));
    const QRegularExpressionMatch m = line.match(run("wmctrl", {"-lG"}));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_LE(qAbs(m.captured(1).toInt() - expectedClient.width()), 1);
    EXPECT_LE(qAbs(m.captured(2).toInt() - expectedClient.height()), 1);
}

TEST(FrameRefusals, AFrameTheWindowDoesNotTakeIsRefusedAndAStepShortIsDone) {
    const QRect leftHalf = ::leftHalf();
    using Status = WindowServer::Status;
    using Outcome = std::optional<Status>;  // none: the manager has no such state
    const struct {
        const char* title;
        const char* state;  // given through wmctrl first
        Outcome expected;   // what the running window manager does with the move
    } cases[] = {
        {"Fixed size", nullptr,
         perTestWindowManager<Outcome>(
             {
                 // fluxbox and icewm carry the move out past the size hints; i3 floats a window of
                 // one size and places it as asked.
                 {"fluxbox", Status::Done},
                 {"icewm", Status::Done},
                 {"i3", Status::Done},
             },
             Status::Refused)},
        // kwin_x11 moves a full-screen window as asked, and so does fluxbox.
        {"Full screen", "fullscreen",
         perTestWindowManager<Outcome>({{"fluxbox", Status::Done}, {"kwin_x11", Status::Done}}, Status::Refused)},
        // i3 keeps a tiled window in its tile, though the window takes the frame.
        {"Stepped cells", nullptr, perTestWindowManager<Outcome>({{"i3", Status::Kept}}, Status::Done)},
        // Two answers: the window manager restores it, then moves it. i3 maximises nothing.
        {"Maximised", "maximized_vert,maximized_horz", perTestWindowManager<Outcome>({{"i3", std::nullopt}}, Status::Done)},
    };
    XcbWindowServer server;
    // Decided by the manager's answer, never by the limit a loaded machine can pass.
    server.setMoveAnswerLimit(120000);
    for (const auto& c : cases) {
        if (!c.expected) continue;
        Client client;
        client.start("TOLVANE_TEST_WINDOW_CLIENT", QString::fromUtf8(c.title));
        // Moved once the manager has settled it (focused it): some managers answer the focus with
        // a state change of their own.
        waitUntil([&] { return activeOnRoot() == client.window; }, 5000);
        if (c.state) {
            const QString state = QString::fromLatin1(c.state);
            run("wmctrl", {"-i", "-r", QString::number(client.window), "-b", "add," + state});
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QString now = run("xprop", {"-id", QString::number(client.window), "_NET_WM_STATE"});
                    return now.contains("_NET_WM_STATE_" + state.section(',', 0, 0).toUpper());
                },
                10000))
                << c.title;
        }
        EXPECT_EQ(server.setFrame(client.window, leftHalf), *c.expected) << c.title;
        const std::optional<QRect> reached = server.frame(client.window);
        ASSERT_TRUE(reached) << c.title;
        if (c.expected == Status::Done) {
            EXPECT_EQ(reached->topLeft(), leftHalf.topLeft()) << c.title;
            EXPECT_LE(leftHalf.width() - reached->width(), 7) << c.title << " " << *reached;
            EXPECT_LE(leftHalf.height() - reached->height(), 13) << c.title << " " << *reached;
        } else {
            EXPECT_NE(reached->size(), leftHalf.size()) << c.title << " " << *reached;
        }
        client.stop();
    }
}

TEST_F(RealWindows, ActivatingTheMinimisedOneBringsItBackAndFocusesIt) {
    const Client& beta = clients->at(1);
    ASSERT_TRUE(hidden(beta.window));
    QSignalSpy activeChanged(&server, &WindowServer::activeWindowChanged);
    XdgApplicationDirectory directory;
    LiveAccessibilityWindows layer(server, &directory);

    QList<SwitchableWindow> listed = layer.windows(layer.runningApplications(), true, false);
    const auto entry = std::find_if(listed.begin(), listed.end(),
                                    [&](const SwitchableWindow& w) { return w.window == beta.window; });
    ASSERT_NE(entry, listed.end());
    EXPECT_EQ(entry->id, QString("%1-%2").arg(beta.pid).arg(beta.window));
    EXPECT_TRUE(entry->minimized);
    EXPECT_EQ(entry->appName, "TolvaneClient");
    QCoreApplication::processEvents();  // the watcher starts on the event loop after first use

    QFuture<bool> activation = layer.beginActivation(*entry);
    EXPECT_TRUE(waitUntil([&] { return activation.isFinished(); }, 10000));
    EXPECT_TRUE(activation.result());
    EXPECT_EQ(run("xdotool", {"getactivewindow"}).trimmed().toULongLong(), beta.window);
    EXPECT_FALSE(hidden(beta.window));
    EXPECT_EQ(server.activeWindow(), beta.window);
    EXPECT_EQ(layer.focusedWindowID(), entry->id);
    EXPECT_TRUE(waitUntil([&] { return activeChanged.count() > 0; }, 10000));
    // The front of the stacking order is now the restored window, once the manager has restacked.
    EXPECT_TRUE(waitUntil([&] { return server.windows().first().window == beta.window; }, 5000))
        << server.windows().first().window;
}

// Chosen on another desktop: the desktop becomes current and the window active, rather than
// only asking for attention.
TEST_F(RealWindows, ActivatingAWindowOnAnotherDesktopGoesToThatDesktop) {
    const Client& gamma = clients->at(2);
    auto currentDesktop = [] { return run("xprop", {"-root", "_NET_CURRENT_DESKTOP"}).section('=', 1).trimmed(); };
    auto desktopOf = [&] {
        return run("xprop", {"-id", QString::number(gamma.window), "_NET_WM_DESKTOP"}).section('=', 1).trimmed();
    };
    if (run("xprop", {"-root", "_NET_NUMBER_OF_DESKTOPS"}).section('=', 1).trimmed().toInt() < 2)
        run("wmctrl", {"-n", "2"});
    run("wmctrl", {"-s", "0"});
    ASSERT_TRUE(waitUntil([&] { return currentDesktop() == "0"; }, 5000));
    run("wmctrl", {"-i", "-r", QString::number(gamma.window), "-t", "1"});
    ASSERT_TRUE(waitUntil([&] { return desktopOf() == "1"; }, 5000)) << desktopOf().toStdString();
    XdgApplicationDirectory directory;
    LiveAccessibilityWindows layer(server, &directory);
    const QList<SwitchableWindow> listed = layer.windows(layer.runningApplications(), true, false);
    const auto entry = std::find_if(listed.begin(), listed.end(),
                                    [&](const SwitchableWindow& w) { return w.window == gamma.window; });
    ASSERT_NE(entry, listed.end());

    QFuture<bool> activation = layer.beginActivation(*entry);
    EXPECT_TRUE(waitUntil([&] { return activation.isFinished(); }, 10000));
    EXPECT_TRUE(activation.result());
    EXPECT_EQ(currentDesktop(), "1");
    EXPECT_EQ(run("xdotool", {"getactivewindow"}).trimmed().toULongLong(), gamma.window);
    EXPECT_EQ(desktopOf(), "1");  // it was gone to, not brought over

    run("wmctrl", {"-i", "-r", QString::number(gamma.window), "-t", "0"});
    run("wmctrl", {"-s", "0"});
    waitUntil([&] { return currentDesktop() == "0" && desktopOf() == "0"; }, 5000);
}

// A window manager held up (a loaded machine, here the manager stopped for longer than any fixed wait
// for its answer) carries the move out late: the move is done, not refused.
TEST(FrameAnswers, AMoveTheWindowManagerCarriesOutLateIsDone) {
    Client client;
    client.start("TOLVANE_TEST_WINDOW_CLIENT", QString::fromUtf8("Late mover"));
    ASSERT_NE(client.window, 0u);
    const pid_t windowManager = pid_t(testWindowManagerPid());
    ASSERT_GT(windowManager, 1);
    XcbWindowServer server;
    server.setMoveAnswerLimit(120000);  // only the window manager's answer ends this move
    const QRect rightHalf = ::rightHalf();
    ASSERT_EQ(::kill(windowManager, SIGSTOP), 0);
    WindowServer::Status status = WindowServer::Status::Failed;
    std::thread move([&] { status = server.setFrame(client.window, rightHalf); });
    ::usleep(800 * 1000);
    ::kill(windowManager, SIGCONT);
    move.join();
    EXPECT_EQ(status, WindowServer::Status::Done);
    const std::optional<QRect> reached = server.frame(client.window);
    ASSERT_TRUE(reached);
    EXPECT_TRUE(near(*reached, rightHalf)) << *reached;
    client.stop();
}

// Titles as other clients leave them: in the legacy types, and a megabyte long (each letter typed
// in the switcher's search once went over the whole of it).
TEST(WindowTitles, AreReadInTheirOwnTypeAndCapped) {
    XcbWindowServer server;
    ASSERT_TRUE(server.isAvailable());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    constexpr qsizetype cap = EwmhFacts::kMaxTitleBytes;
    const QByteArray megabyte(1 << 20, 'a');
    const struct {
        const char* name;
        const char* property;
        const char* type;
        QByteArray value;
        QString expected;
    } cases[] = {
        {"utf8, a megabyte", "_NET_WM_NAME", "UTF8_STRING", megabyte, QString(cap, 'a')},
        {"latin1, a megabyte", "WM_NAME", "STRING", megabyte, QString(cap, 'a')},
        {"latin1", "WM_NAME", "STRING", "caf\xe9", QString("café")},
        {"compound text as Xlib writes it", "WM_NAME", "COMPOUND_TEXT", "\x1b-Y\xb4quoted\xa1 \x1b$(BCfJ8",
         QString("“quoted” 中文")},
    };
    for (const auto& k : cases) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        // In pieces: one request of a megabyte is more than a server need take.
        constexpr qsizetype piece = 1 << 16;
        setProperty(c, w, k.property, k.type, 8, k.value.constData(), quint32(qMin(piece, k.value.size())));
        for (qsizetype at = piece; at < k.value.size(); at += piece) {
            xcb_change_property(c, XCB_PROP_MODE_APPEND, w, XcbSupport::intern(c, k.property),
                                XcbSupport::intern(c, k.type), 8, quint32(qMin(piece, k.value.size() - at)),
                                k.value.constData() + at);
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it
        const std::optional<WindowFacts> read = server.facts(w);
        ASSERT_TRUE(read) << k.name;
        EXPECT_EQ(read->title, k.expected) << k.name;
        xcb_destroy_window(c, w);
    }
    xcb_disconnect(c);
}

TEST_F(RealWindows, AWindowClosedDuringAReadIsLeftOut) {
    // A window of another client that is gone by the time its facts are read.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t doomed = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, doomed, screen->root, 0, 0, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, doomed);
    xcb_flush(c);
    ASSERT_TRUE(waitUntil([&] { return server.stackingOrder().contains(doomed); }, 10000));
    const QList<quint64> order = server.stackingOrder();
    xcb_destroy_window(c, doomed);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it

    const QList<WindowFacts> read = server.factsOf(order);
    EXPECT_EQ(read.size(), order.size() - 1);
    for (const WindowFacts& f : read) EXPECT_NE(f.window, doomed);
    for (const Client& client : *clients)
        EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const WindowFacts& f) { return f.window == client.window; }));
    EXPECT_FALSE(server.facts(doomed));
    EXPECT_FALSE(server.frame(doomed));
    EXPECT_EQ(server.setFrame(doomed, QRect(0, 0, 300, 300)), WindowServer::Status::InvalidWindow);
    EXPECT_EQ(server.activate(doomed), WindowServer::Status::InvalidWindow);
    // The connection is still good afterwards, and the window gone once the manager has seen it go.
    EXPECT_TRUE(waitUntil([&] { return size_t(server.windows().size()) == clients->size(); }, 5000))
        << server.windows().size();
    xcb_disconnect(c);
}

}  // namespace

namespace {

// The managed windows of a program's class, from wmctrl -lx ("<instance>.<class>").
QList<quint64> windowsOfClass(const QString& wmClass) {
    QList<quint64> out;
    for (const QString& line : run("wmctrl", {"-lx"}).split('\n'))
        if (line.section(' ', 0, 0, QString::SectionSkipEmpty).size() && line.contains(" " + wmClass + " "))
            out << line.section(' ', 0, 0, QString::SectionSkipEmpty).toULongLong(nullptr, 16);
    return out;
}

// xlogo and xeyes name no process: each is an application of its own, named by its own class,
// and closing one leaves the other.
TEST(ProgramsWithoutAPid, AreEachTheirOwnApplicationAndCloseAlone) {
    XcbWindowServer server;
    LiveAccessibilityWindows layer(server, nullptr);
    QProcess logo, eyes;
    logo.start("xlogo", {});
    eyes.start("xeyes", {});
    ASSERT_TRUE(waitUntil([] { return windowsOfClass("xlogo.XLogo").size() == 1 && windowsOfClass("xeyes.XEyes").size() == 1; },
                          20000));
    const quint64 logoWindow = windowsOfClass("xlogo.XLogo").first();
    const quint64 eyesWindow = windowsOfClass("xeyes.XEyes").first();
    EXPECT_FALSE(run("xprop", {"-id", QString::number(logoWindow), "_NET_WM_PID"}).contains("= "));

    QHash<QString, ApplicationKey> keyOf;
    for (const RunningAppDescriptor& app : layer.runningApplications()) keyOf.insert(app.name, app.application);
    ASSERT_TRUE(keyOf.contains("XLogo") && keyOf.contains("XEyes")) << keyOf.keys().join(',').toStdString();
    EXPECT_NE(keyOf["XLogo"], keyOf["XEyes"]);
    const QList<SwitchableWindow> listed =
        layer.windows({{keyOf["XLogo"], "XLogo", {}}, {keyOf["XEyes"], "XEyes", {}}}, true, false);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].window, logoWindow);
    EXPECT_EQ(listed[1].window, eyesWindow);

    ASSERT_TRUE(LiveAccessibilityWindows::closeApplication(server, keyOf["XLogo"]));
    EXPECT_TRUE(waitUntil([&] { return !server.facts(logoWindow); }, 10000));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(server.facts(eyesWindow));
    EXPECT_EQ(eyes.state(), QProcess::Running);
    logo.kill();
    eyes.kill();
    logo.waitForFinished(scaledWaitMs(3000));
    eyes.waitForFinished(scaledWaitMs(3000));
}

// A window of a client on another machine names a process that is none of this one's: it is
// listed under its X client and comes forward when chosen.
TEST(AnotherMachinesWindow, IsItsClientsAndComesForward) {
    XcbWindowServer server;
    LiveAccessibilityWindows layer(server, nullptr);
    Client front, remote;
    remote.start("TOLVANE_TEST_WINDOW_CLIENT", "Remote shell");
    front.start("TOLVANE_TEST_WINDOW_CLIENT", "Local front");
    // Brought forward with a timestamp of this connection: wmctrl's timestamp 0 makes mutter stamp
    // the request when it gets to it, which may be after the later activation below was stamped,
    // and mutter then ignores that one as older than the user's last action.
    ASSERT_EQ(server.activate(front.window), WindowServer::Status::Done);

    const std::optional<WindowFacts> facts = server.facts(remote.window);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->pid, 0);
    EXPECT_NE(facts->client, 0u);
    std::optional<SwitchableWindow> entry;
    for (const SwitchableWindow& w : layer.windows(layer.runningApplications(), true, false))
        if (w.window == remote.window) entry = w;
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->application, applicationKey(*facts));
    EXPECT_TRUE(layer.beginActivation(*entry).result());
    // Asked for, the activation is the manager's to carry out when it gets to it.
    EXPECT_TRUE(waitUntil([&] { return activeOnRoot() == remote.window; }, 5000)) << activeOnRoot();
    front.stop();
    remote.stop();
}

}  // namespace
