// tolvane-test: display
// tolvane-test: managers xfwm4 mutter metacity i3 kwin_x11:MoveAnswers,ManagersOwnTiles
// Moves and activations against the window manager run-test.sh started (TOLVANE_TEST_WM), with
// GTK 3 windows of another process: which answer of the manager decided a move, a move landing
// after its refusal, header-bar windows placed by their visible edges, a window in the manager's
// own tile, and a minimised window on another desktop brought forward there.
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/ManagerTiles.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A GTK 3 window of tests/fixtures/windows/gtk-window.py, managed before start() returns.
struct GtkTestWindow {
    std::unique_ptr<QProcess> process;
    quint64 window = 0;

    void start(const char* kind, const QString& title) {
        process = std::make_unique<QProcess>();
        process->start("/usr/bin/python3", {fixturePath("windows/gtk-window.py"), QString::fromLatin1(kind), title});
        waitUntil([&] { return process->canReadLine() || process->state() == QProcess::NotRunning; }, 20000);
        window = process->readLine().trimmed().toULongLong();
        waitUntil([&] { return runTool("wmctrl", {"-l"}).contains(QString::asprintf("0x%08llx", window)); }, 10000);
    }
    ~GtkTestWindow() {
        if (!process) return;
        process->kill();
        process->waitForFinished(scaledWaitMs(5000));
    }
};

QString movesProperty(quint64 window, const char* name) {
    return runTool("xprop", {"-id", QString::number(window), QString::fromLatin1(name)});
}

QList<int> movesCardinals(const QString& xpropLine) {
    QList<int> values;
    if (!xpropLine.contains('=')) return values;
    for (const QString& part : xpropLine.section('=', 1).split(',', Qt::SkipEmptyParts)) values << part.trimmed().toInt();
    return values;
}

// The window a root property names, as xprop prints it ("window id # 0x…").
quint64 rootWindowProperty(const char* name) {
    const QRegularExpressionMatch m =
        QRegularExpression("0x([0-9a-f]+)").match(runTool("xprop", {"-root", QString::fromLatin1(name)}));
    return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
}

int rootCardinal(const char* name) { return movesCardinals(runTool("xprop", {"-root", QString::fromLatin1(name)})).value(0, -1); }

// The window's visible rectangle as the X tools see it: the X window less the shadow GTK says
// it draws, when the manager gives it no frame of its own; with the manager's frame otherwise.
QRect seenVisible(quint64 window) {
    const QString info = runTool("xwininfo", {"-id", QString::number(window)});
    const auto number = [&](const char* label) {
        const QRegularExpressionMatch m = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    const QRect x(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    const QList<int> frame = movesCardinals(movesProperty(window, "_NET_FRAME_EXTENTS"));
    if (frame.size() == 4 && (frame[0] || frame[1] || frame[2] || frame[3]))
        return x.adjusted(-frame[0], -frame[2], frame[1], frame[3]);
    const QList<int> shadow = movesCardinals(movesProperty(window, "_GTK_FRAME_EXTENTS"));
    if (shadow.size() == 4) return x.adjusted(shadow[0], shadow[2], -shadow[1], -shadow[3]);
    return x;
}

// The left and right halves of the primary screen's work area (a panel such as icewm's taskbar
// left out), read as the program reads it: kwin sets no _NET_WORKAREA until a while after it
// starts.
QPair<QRect, QRect> halves() {
    const QList<ScreenArea> areas = QtScreens().areas();
    const QRect area = areas.isEmpty() ? QRect(0, 0, 1440, 900) : areas.first().visible;
    const int half = area.width() / 2;
    return {QRect(area.x(), area.y(), half, area.height()),
            QRect(area.x() + half, area.y(), area.width() - half, area.height())};
}

bool edgesWithin(const QRect& seen, const QRect& zone, int pixels) {
    return qAbs(seen.left() - zone.left()) <= pixels && qAbs(seen.top() - zone.top()) <= pixels &&
           qAbs(seen.right() - zone.right()) <= pixels && qAbs(seen.bottom() - zone.bottom()) <= pixels;
}

std::string describe(const QRect& r) {
    return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString();
}

// The window manager's process, as the X server knows the client owning its check window.
qint64 managerPid() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const quint64 check = rootWindowProperty("_NET_SUPPORTING_WM_CHECK");
    const qint64 pid = XcbSupport::ClientPids(c).pidOf(xcb_window_t(check));
    xcb_disconnect(c);
    return pid;
}

// The windows a frame mover makes for the manager to answer on: unmapped input-only 1×1 windows
// at -1,-1 on the root.
QSet<quint32> moverWindows() {
    QSet<quint32> found;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        QList<xcb_get_geometry_cookie_t> geometries;
        QList<xcb_get_window_attributes_cookie_t> attributes;
        for (int i = 0; i < count; ++i) {
            geometries << xcb_get_geometry(c, children[i]);
            attributes << xcb_get_window_attributes(c, children[i]);
        }
        for (int i = 0; i < count; ++i) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, geometries[i], nullptr);
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, attributes[i], nullptr);
            if (g && a && g->x == -1 && g->y == -1 && g->width == 1 && g->height == 1 &&
                a->_class == XCB_WINDOW_CLASS_INPUT_ONLY && a->map_state == XCB_MAP_STATE_UNMAPPED)
                found.insert(children[i]);
            std::free(g);
            std::free(a);
        }
        std::free(tree);
    }
    xcb_disconnect(c);
    return found;
}

// How long a move took, for the report; never asserted on.
void printMoveTime(const char* what, qint64 ms) {
    std::printf("[ figure ] %s under %s: %lld ms\n", what, qPrintable(testWindowManager()), ms);
}

// The sockets this process holds: a new X connection adds one as soon as it connects, before
// the server has said anything.
int openSockets() {
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName("/proc/self/fd/" + fd);
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0) ++count;
    }
    return count;
}

// The process of the X server this test runs on (Xvfb, started by run-test.sh for $DISPLAY).
pid_t xServerPid() {
    const QByteArray display = qgetenv("DISPLAY");
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.size() > 1 && args[0].endsWith("Xvfb") && args[1] == display) return pid_t(entry.toInt());
    }
    return 0;
}

// A thread of this process asleep on a lock or a condition (a futex), not on a socket.
bool waitsOnALock(pid_t thread) {
    QFile syscall(QString("/proc/self/task/%1/syscall").arg(thread));
    if (!syscall.open(QIODevice::ReadOnly)) return false;
    return syscall.readAll().split(' ').value(0).toLong() == SYS_futex;
}

// Looks until the predicate holds without running the event loop, which would talk to a stopped
// X server.
bool holdsSoon(const std::function<bool()>& predicate, int timeoutMs) {
    const int limitMs = scaledWaitMs(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > limitMs) return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

// Every manager answers a request it has handled within milliseconds: with a limit far past any
// test's patience, the refusal of a fixed-size window and a move to where the window already is
// are decided by the manager's answer, never by the limit, and the move asked next is not held.
TEST(MoveAnswers, RefusalsAndMovesToWhereTheWindowIsAreDecidedByTheManager) {
    using Status = WindowServer::Status;
    using Answer = XcbWindowServer::MoveAnswer;
    XcbWindowServer server;
    server.setMoveAnswerLimit(600000);
    const auto [left, right] = halves();
    GtkTestWindow fixed, plain;
    fixed.start("fixed", "Fixed dialog");
    plain.start("plain", "Plain editor");
    ASSERT_NE(fixed.window, 0u);
    ASSERT_NE(plain.window, 0u);

    // fluxbox, icewm and i3 (which floats it) give a fixed-size window the size asked for all the same.
    const Status fixedExpected = perTestWindowManager<Status>({{"fluxbox", Status::Done}, {"icewm", Status::Done}, {"i3", Status::Done}},
                                                              Status::Refused);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server.setFrame(fixed.window, left), fixedExpected);
    printMoveTime("a fixed-size window's move", timer.elapsed());
    EXPECT_EQ(server.lastMoveAnswer(), fixedExpected == Status::Refused ? Answer::ManagerAnswered : Answer::Reached);

    // i3 tiles: a tiled window is never moved on request, though it takes the frame.
    const Status plainExpected = perTestWindowManager<Status>({{"i3", Status::Kept}}, Status::Done);
    timer.restart();
    EXPECT_EQ(server.setFrame(plain.window, right), plainExpected);
    printMoveTime("the next move", timer.elapsed());
    EXPECT_EQ(server.lastMoveAnswer(), plainExpected == Status::Done ? Answer::Reached : Answer::ManagerAnswered);
    if (plainExpected == Status::Done) {
        const std::optional<QRect> reached = server.frame(plain.window);
        ASSERT_TRUE(reached);
        EXPECT_TRUE(edgesWithin(*reached, right, 1)) << describe(*reached);
    }

    const std::optional<QRect> now = server.frame(plain.window);
    ASSERT_TRUE(now);
    timer.restart();
    EXPECT_EQ(server.setFrame(plain.window, *now), Status::Done);
    printMoveTime("a move to where the window is", timer.elapsed());
    EXPECT_EQ(server.lastMoveAnswer(), Answer::AlreadyThere);
}

// The moves of two windows go over connections of their own: while one waits for the manager
// (stopped here, so its answer cannot come yet), a move of another window that needs no answer
// is decided at once; once the manager runs again, the first is decided by its answer, not by
// the limit (kwin answers neither _NET_REQUEST_FRAME_EXTENTS nor an unchanged request).
// Two monitors set by hand (xrandr --setmonitor, as a user splits a wide screen), and a frame across
// both: a manager keeping windows within one monitor (xfwm4) places the window elsewhere. A window
// it placed there is in no tile of its own: the move is refused or lands, never Kept, and the
// window is never maximised and back on the way.
TEST(MoveAnswers, AWindowPlacedElsewhereOnMonitorsSetByHandIsInNoTile) {
    if (testWindowManager() == "i3") GTEST_SKIP() << "i3 keeps a tiled window where it is";
    const QString root = runTool("xwininfo", {"-root"});
    const auto field = [&root](const char* name) {
        return QRegularExpression(QString::fromLatin1(name) + ":\\s+(\\d+)").match(root).captured(1).toInt();
    };
    const QRect screen(0, 0, field("Width"), field("Height"));
    ASSERT_FALSE(screen.isEmpty());
    const auto monitor = [](const char* name, const QRect& r) {
        return QProcess::execute("xrandr", {"--setmonitor", QString::fromLatin1(name),
                                            QString::asprintf("%d/0x%d/0+%d+%d", r.width(), r.height(), r.x(), r.y()),
                                            "none"});
    };
    const int half = screen.width() / 2;
    // The display outlives the test: the next ones get the screen as it was.
    struct Monitors {
        ~Monitors() {
            for (const char* name : {"tolvane-left", "tolvane-right"})
                QProcess::execute("xrandr", {"--delmonitor", QString::fromLatin1(name)});
        }
    } setByHand;
    ASSERT_EQ(monitor("tolvane-left", QRect(0, 0, half, screen.height())), 0);
    ASSERT_EQ(monitor("tolvane-right", QRect(half, 0, screen.width() - half, screen.height())), 0);
    ASSERT_TRUE(waitUntil([] { return runTool("xrandr", {"--listmonitors"}).contains("tolvane-right"); }));
    GtkTestWindow plain;
    plain.start("plain", "Editor across monitors");
    ASSERT_NE(plain.window, 0u);
    XcbWindowServer server;
    server.setMoveAnswerLimit(scaledWaitMs(5000));
    const QRect across(screen.center().x() - 350, screen.y() + 100, 700, 500);
    for (const QRect& target : {across, across.translated(0, 150)}) {
        const WindowServer::Status status = server.setFrame(plain.window, target);
        EXPECT_TRUE(status == WindowServer::Status::Done || status == WindowServer::Status::Refused) << int(status);
        EXPECT_FALSE(movesProperty(plain.window, "_NET_WM_STATE").contains("MAXIMIZED"));
    }
}

TEST(MoveAnswers, AMoveWaitingForTheManagerHoldsNoMoveOfAnotherWindow) {
    using Status = WindowServer::Status;
    using Answer = XcbWindowServer::MoveAnswer;
    GtkTestWindow fixed, plain;
    fixed.start("fixed", "Held dialog");
    plain.start("plain", "Free editor");
    ASSERT_NE(fixed.window, 0u);
    ASSERT_NE(plain.window, 0u);
    XcbWindowServer server;
    server.setMoveAnswerLimit(60000);
    const std::optional<QRect> plainFrame = server.frame(plain.window);
    ASSERT_TRUE(plainFrame);
    const pid_t manager = pid_t(managerPid());
    ASSERT_GT(manager, 1);
    const QSet<quint32> moversBefore = moverWindows();
    const QRect left = halves().first;

    ASSERT_EQ(::kill(manager, SIGSTOP), 0);
    std::atomic<bool> heldDecided = false;
    Status held = Status::Failed;
    std::thread move([&] {
        held = server.setFrame(fixed.window, left);
        heldDecided = true;
    });
    // Under way once its connection's own window exists. A window of an earlier test's mover may
    // still be going (the server closes a connection when it gets to it): a new window counts.
    const bool underWay = waitUntil([&] { return !(moverWindows() - moversBefore).isEmpty(); }, 10000);
    const Status free = server.setFrame(plain.window, *plainFrame);
    const bool freeFirst = !heldDecided;
    ::kill(manager, SIGCONT);
    move.join();
    ASSERT_TRUE(underWay);
    EXPECT_EQ(free, Status::Done);
    EXPECT_TRUE(freeFirst) << "the move of another window waited for the held one";
    const Status fixedExpected = perTestWindowManager<Status>(
        {{"fluxbox", Status::Done}, {"icewm", Status::Done}, {"i3", Status::Done}}, Status::Refused);
    EXPECT_EQ(held, fixedExpected);
    EXPECT_EQ(server.lastMoveAnswer(), fixedExpected == Status::Refused ? Answer::ManagerAnswered : Answer::Reached);
}

namespace {

// Asks for `target` while the manager is stopped past the move's limit, then lets it go on.
WindowServer::Status moveWhileTheManagerIsStopped(XcbWindowServer& server, quint64 window, const QRect& target) {
    const pid_t manager = pid_t(managerPid());
    if (manager <= 1) return WindowServer::Status::Failed;
    server.setMoveAnswerLimit(300);
    if (::kill(manager, SIGSTOP) != 0) return WindowServer::Status::Failed;
    WindowServer::Status status = WindowServer::Status::Failed;
    std::thread move([&] { status = server.setFrame(window, target); });
    move.join();
    ::kill(manager, SIGCONT);
    return status;
}

}  // namespace

// A manager held up past the limit (stopped here; a loaded machine does the same) carries the
// move out afterwards: the limit gives no refusal, only no answer yet, and the move landing follows.
TEST(MoveAnswers, AMoveCarriedOutAfterTheLimitIsReportedAsLanded) {
    if (testWindowManager() == "i3") GTEST_SKIP() << "i3 keeps a tiled window where it is";
    GtkTestWindow plain;
    plain.start("plain", "Late mover");
    ASSERT_NE(plain.window, 0u);
    XcbWindowServer server;
    ASSERT_TRUE(server.isAvailable());
    QCoreApplication::processEvents();  // the watcher starts on the event loop after first use

    const QRect target = halves().first;
    QSignalSpy landed(&server, &WindowServer::moveLanded);
    EXPECT_EQ(moveWhileTheManagerIsStopped(server, plain.window, target), WindowServer::Status::Unanswered);
    EXPECT_EQ(server.lastMoveAnswer(), XcbWindowServer::MoveAnswer::Limit);
    ASSERT_TRUE(waitUntil([&] { return !landed.isEmpty(); }, 10000));
    EXPECT_EQ(landed.first().at(0).toULongLong(), plain.window);
    EXPECT_EQ(landed.first().at(1).toRect(), target);
    const std::optional<QRect> reached = server.frame(plain.window);
    ASSERT_TRUE(reached);
    EXPECT_TRUE(edgesWithin(*reached, target, 1)) << describe(*reached);
}

// The same held-up manager moving a fixed-size window afterwards without giving it the size: that
// late answer is the refusal the page shows in place of "not moved yet", and nothing lands.
TEST(MoveAnswers, AMoveRefusedAfterTheLimitIsReportedRefused) {
    if (perTestWindowManager<bool>({{"fluxbox", true}, {"icewm", true}, {"i3", true}}, false))
        GTEST_SKIP() << "gives a fixed-size window the size asked for";
    GtkTestWindow fixed;
    fixed.start("fixed", "Late refusal");
    ASSERT_NE(fixed.window, 0u);
    XcbWindowServer server;
    ASSERT_TRUE(server.isAvailable());
    QCoreApplication::processEvents();  // the watcher starts on the event loop after first use

    const QRect target = halves().first;
    QSignalSpy refused(&server, &WindowServer::moveRefused);
    QSignalSpy landed(&server, &WindowServer::moveLanded);
    EXPECT_EQ(moveWhileTheManagerIsStopped(server, fixed.window, target), WindowServer::Status::Unanswered);
    ASSERT_TRUE(waitUntil([&] { return !refused.isEmpty(); }, 10000));
    EXPECT_EQ(refused.first().at(0).toULongLong(), fixed.window);
    EXPECT_EQ(refused.first().at(1).toRect(), target);
    EXPECT_TRUE(landed.isEmpty());
}

// A header-bar window under a compositing manager that lists _GTK_FRAME_EXTENTS (mutter) draws its
// own shadow inside its X window, and the manager adds no frame. Placed in each half, its visible
// edges meet the half's edges. Elsewhere GTK draws no shadow and the window is what shows.
TEST(HeaderBarWindows, AreMovedByTheirVisibleEdges) {
    if (testWindowManager() == "i3") GTEST_SKIP() << "i3 keeps a tiled window where it is";
    GtkTestWindow files;
    files.start("headerbar", "Files");
    ASSERT_NE(files.window, 0u);
    if (perTestWindowManager<bool>({{"mutter", true}}, false)) {
        ASSERT_TRUE(waitUntil(
            [&] { return movesCardinals(movesProperty(files.window, "_GTK_FRAME_EXTENTS")).value(0) > 0; }, 10000))
            << movesProperty(files.window, "_GTK_FRAME_EXTENTS").toStdString();
    }

    XcbWindowServer server;
    server.setMoveAnswerLimit(600000);
    const auto [left, right] = halves();
    for (const QRect& zone : {left, right}) {
        EXPECT_EQ(server.setFrame(files.window, zone), WindowServer::Status::Done) << describe(zone);
        const std::optional<QRect> reported = server.frame(files.window);
        ASSERT_TRUE(reported);
        EXPECT_TRUE(edgesWithin(*reported, zone, 1)) << describe(*reported);
        EXPECT_TRUE(waitUntil([&] { return edgesWithin(seenVisible(files.window), zone, 2); }, 5000))
            << describe(seenVisible(files.window)) << " for " << describe(zone);
    }
}

// A window the window manager tiled itself takes any frame, yet a pager's move alone leaves it in
// the tile. kwin lets go of its quick tile (a half or a quarter, with no state set) once the window
// is maximised vertically and restored, and the move lands; metacity restores its edge tile after
// every request of another client (only a drag or its own key frees it): kept, never the window's
// refusal.
TEST(ManagersOwnTiles, AreLeftForTheMoveOrReportedKept) {
    const QStringList tiles = managerTiles();
    if (tiles.isEmpty()) GTEST_SKIP() << testWindowManager().toStdString() << " tiles no window of itself";
    using Status = WindowServer::Status;
    const Status expected = perTestWindowManager<Status>({{"metacity", Status::Kept}}, Status::Done);
    const QRect right = halves().second;
    for (const QString& tile : tiles) {
        SCOPED_TRACE(tile.toStdString());
        GtkTestWindow plain;
        plain.start("plain", "Tiled editor");
        ASSERT_NE(plain.window, 0u);
        ASSERT_TRUE(tileByManager(plain.window, tile));
        XcbWindowServer server;
        server.setMoveAnswerLimit(600000);
        const std::optional<QRect> tiled = server.frame(plain.window);
        ASSERT_TRUE(tiled);
        EXPECT_EQ(server.setFrame(plain.window, right), expected);
        EXPECT_EQ(server.lastMoveAnswer(),
                  expected == Status::Done ? XcbWindowServer::MoveAnswer::Reached : XcbWindowServer::MoveAnswer::ManagerAnswered);
        const std::optional<QRect> now = server.frame(plain.window);
        ASSERT_TRUE(now);
        if (expected == Status::Done) EXPECT_TRUE(edgesWithin(*now, right, 1)) << describe(*now);
        else EXPECT_EQ(*now, *tiled) << describe(*now);
    }
}

// Asked for a minimised window on another desktop, the activation goes there first, as a pager
// does: mapped from the current desktop, metacity brings the window over (or leaves it hidden).
// Done means the window is active, shown and still on its own desktop.
TEST(PagerOrderActivation, AMinimisedWindowOnAnotherDesktopComesForwardWhereItIs) {
    if (testWindowManager() == "i3") GTEST_SKIP() << "i3 has no minimised windows";
    GtkTestWindow away;
    away.start("plain", "Away");
    ASSERT_NE(away.window, 0u);
    if (rootCardinal("_NET_NUMBER_OF_DESKTOPS") < 2) runTool("wmctrl", {"-n", "2"});
    ASSERT_TRUE(waitUntil([] { return rootCardinal("_NET_NUMBER_OF_DESKTOPS") >= 2; }, 5000));
    const QString id = QString::number(away.window);
    const auto desktopOf = [&] { return movesCardinals(movesProperty(away.window, "_NET_WM_DESKTOP")).value(0, -1); };
    const auto hidden = [&] { return movesProperty(away.window, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"); };
    XcbWindowServer server;
    const int answerMs = 5000;
    for (int attempt = 0; attempt < 3; ++attempt) {
        runTool("wmctrl", {"-i", "-r", id, "-t", "1"});
        ASSERT_TRUE(waitUntil([&] { return desktopOf() == 1; }, answerMs)) << attempt;
        runTool("wmctrl", {"-s", "1"});
        ASSERT_TRUE(waitUntil([] { return rootCardinal("_NET_CURRENT_DESKTOP") == 1; }, answerMs)) << attempt;
        runTool("xdotool", {"windowminimize", id});
        ASSERT_TRUE(waitUntil(hidden, answerMs)) << attempt;
        runTool("wmctrl", {"-s", "0"});
        ASSERT_TRUE(waitUntil([] { return rootCardinal("_NET_CURRENT_DESKTOP") == 0; }, answerMs)) << attempt;

        EXPECT_EQ(server.activate(away.window), WindowServer::Status::Done) << attempt;
        EXPECT_EQ(rootCardinal("_NET_CURRENT_DESKTOP"), 1) << attempt;
        EXPECT_EQ(desktopOf(), 1) << attempt;
        EXPECT_FALSE(hidden()) << attempt;
        EXPECT_EQ(server.activeWindow(), away.window) << attempt;
    }
}

// Moves before any connection of their own is pooled (the first after start). The X server is
// stopped while the first move opens its connection, so the second starts while that open is
// under way: a second move of the same window waits for the first move to end and then takes its
// connection, and one of another window waits for the open to end (two at once write libXau's
// one buffer). Neither may connect meanwhile.
TEST(MoverConnections, AreOpenedOneAtATimeAndOneWindowNeverHasTwo) {
    using Status = WindowServer::Status;
    // i3 keeps a tiled window where it is.
    const Status expected = perTestWindowManager<Status>({{"i3", Status::Kept}}, Status::Done);
    const pid_t xServer = xServerPid();
    ASSERT_GT(xServer, 1);
    struct Case {
        const char* name;
        bool sameWindow;
        int connectionsAfter;
    };
    for (const Case& c : {Case{"the same window", true, 1}, Case{"another window", false, 2}}) {
        SCOPED_TRACE(c.name);
        GtkTestWindow first, second;
        first.start("plain", "First mover");
        second.start("plain", "Second mover");
        ASSERT_NE(first.window, 0u);
        ASSERT_NE(second.window, 0u);
        XcbWindowServer server;
        ASSERT_TRUE(server.isAvailable());
        QCoreApplication::processEvents();  // the watcher connects on the event loop after first use
        const QSet<quint32> moversBefore = moverWindows();
        const auto [left, right] = halves();
        const quint64 secondWindow = c.sameWindow ? first.window : second.window;

        const int socketsBefore = openSockets();
        ASSERT_EQ(::kill(xServer, SIGSTOP), 0);
        Status firstStatus = Status::Failed, secondStatus = Status::Failed;
        std::atomic<pid_t> secondThread = 0;
        std::thread firstMove([&] { firstStatus = server.setFrame(first.window, left); });
        const bool firstConnecting = holdsSoon([&] { return openSockets() == socketsBefore + 1; }, 10000);
        std::thread secondMove([&] {
            secondThread = pid_t(::syscall(SYS_gettid));
            secondStatus = server.setFrame(secondWindow, right);
        });
        // Settled either way: connecting on its own, or asleep on a lock twice running.
        int asleep = 0;
        holdsSoon([&] {
            asleep = secondThread && waitsOnALock(secondThread) ? asleep + 1 : 0;
            return openSockets() > socketsBefore + 1 || asleep >= 2;
        }, 10000);
        const int connectingMeanwhile = openSockets() - socketsBefore;
        ::kill(xServer, SIGCONT);
        firstMove.join();
        secondMove.join();

        ASSERT_TRUE(firstConnecting);
        EXPECT_EQ(connectingMeanwhile, 1) << "the second move connected while the first one's connection opened";
        EXPECT_EQ(firstStatus, expected);
        EXPECT_EQ(secondStatus, expected);
        EXPECT_EQ(moverWindows().size(), moversBefore.size() + c.connectionsAfter);
        if (expected == Status::Done) {
            // The second move ran after the first: the window is where the second sent it.
            const std::optional<QRect> reached = server.frame(secondWindow);
            ASSERT_TRUE(reached);
            EXPECT_TRUE(edgesWithin(*reached, right, 1)) << describe(*reached);
        }
    }
}
