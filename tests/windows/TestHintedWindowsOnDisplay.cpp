// tolvane-test: display
// tolvane-test: managers kwin_x11 mutter metacity xfwm4 icewm:AspectPastABase,AspectOnSteps,SelfResizing
// Windows whose own size hints decide their size, put into zones under a real window manager
// (openbox unless TOLVANE_TEST_WM names another): a GTK window that keeps a 16:9 picture as a video
// player does (tests/fixtures/windows/gtk-window.py) and an xterm that grows by character cells.
// What the program asks of the manager is read from the root window, where every client's request
// to the manager goes: the frame the hints allow, and never the maximise-and-back a manager's own
// tile needs. Under kwin_x11 a window in kwin's quick tile too: the requests that take it out.
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/ManagerRoundTrip.h"
#include "support/ManagerTiles.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"
#include "windows/layouts/LiveWindowManager.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A client of the test's display, started and waited for until the manager maps it: the GTK
// fixture or an xterm.
struct HintedClient {
    std::unique_ptr<QProcess> process;
    quint64 window = 0;

    void startGtk(const char* kind, const QString& title) {
        process = std::make_unique<QProcess>();
        process->start("/usr/bin/python3", {fixturePath("windows/gtk-window.py"), QString::fromLatin1(kind), title});
        waitUntil([&] { return process->canReadLine() || process->state() == QProcess::NotRunning; }, 20000);
        window = process->readLine().trimmed().toULongLong();
        managed();
    }
    void startXterm(const QString& title) {
        process = std::make_unique<QProcess>();
        process->start("xterm", {"-T", title, "-geometry", "80x24+200+150", "-e", "sleep", "600"});
        waitUntil([&] { return !runTool("xdotool", {"search", "--name", title}).trimmed().isEmpty(); },
                  scaledWaitMs(10000));
        window = runTool("xdotool", {"search", "--name", title}).trimmed().section('\n', 0, 0).toULongLong();
        managed();
    }
    // Listed by the manager, framed (its extents set) and settled: its frame the same after the
    // manager has handled everything sent before, so no move races the manager's placement of it or
    // the client's first sizes (on a loaded machine these come late).
    void managed() {
        waitUntil([&] { return runTool("wmctrl", {"-l"}).contains(QString::asprintf("0x%08llx", window)); },
                  10000);
        waitUntil(
            [&] {
                const QRect before = frameOnServer(window);
                return !before.isEmpty() && managerHasRead() && frameOnServer(window) == before;
            },
            10000);
    }
    ~HintedClient() {
        if (!process) return;
        process->kill();
        process->waitForFinished(5000);
    }
};

// The client area's size, as the X server has it.
QSize clientSize(quint64 window) {
    const QString info = runTool("xwininfo", {"-id", QString::number(window)});
    const auto number = [&](const char* label) {
        const QRegularExpressionMatch m = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QSize(number("Width"), number("Height"));
}

// What every client asks the window manager about one window (client messages to the root window,
// which reach whoever listens there) and the sizes the window passes through, from a connection of
// the test's own.
class ManagerRequests {
public:
    struct Request {
        QString type;  // _NET_WM_STATE or _NET_MOVERESIZE_WINDOW
        std::array<quint32, 5> data{};
    };

    explicit ManagerRequests(quint64 window) : m_window(xcb_window_t(window)) {
        m_c = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        for (const char* name : {"_NET_WM_STATE", "_NET_MOVERESIZE_WINDOW", "_NET_WM_STATE_MAXIMIZED_VERT",
                                 "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
            xcb_intern_atom_reply_t* r =
                xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
            m_atoms.insert(QString::fromLatin1(name), r ? r->atom : 0);
            std::free(r);
        }
        const quint32 rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &rootMask);
        const quint32 windowMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_window, XCB_CW_EVENT_MASK, &windowMask);
        // One round trip: everything after this is seen.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~ManagerRequests() { xcb_disconnect(m_c); }

    xcb_atom_t atom(const char* name) const { return m_atoms.value(QString::fromLatin1(name)); }

    // Everything seen so far, in order.
    const QList<Request>& requests() {
        read();
        return m_requests;
    }
    const QList<QSize>& sizes() {
        read();
        return m_sizes;
    }
    // Requests that maximise the window in either direction.
    int maximiseRequests() {
        int count = 0;
        for (const Request& r : requests())
            if (r.type == "_NET_WM_STATE" && r.data[0] != 0 &&
                (r.data[1] == atom("_NET_WM_STATE_MAXIMIZED_VERT") || r.data[1] == atom("_NET_WM_STATE_MAXIMIZED_HORZ") ||
                 r.data[2] == atom("_NET_WM_STATE_MAXIMIZED_VERT") || r.data[2] == atom("_NET_WM_STATE_MAXIMIZED_HORZ")))
                ++count;
        return count;
    }

private:
    void read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            switch (event->response_type & 0x7f) {
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->window != m_window) break;
                const QString type = m_atoms.key(message->type);
                if (type != "_NET_WM_STATE" && type != "_NET_MOVERESIZE_WINDOW") break;
                Request r{type, {}};
                for (int i = 0; i < 5; ++i) r.data[i] = message->data.data32[i];
                m_requests.append(r);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* notify = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                const QSize size(notify->width, notify->height);
                if (notify->window == m_window && (m_sizes.isEmpty() || m_sizes.last() != size)) m_sizes.append(size);
                break;
            }
            default: break;
            }
            std::free(event);
        }
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    QHash<QString, xcb_atom_t> m_atoms;
    QList<Request> m_requests;
    QList<QSize> m_sizes;
};

std::string describe(const QRect& r) {
    return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString();
}

class HintedWindowsOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isTrusted());
        // A loaded machine's manager answers late; these tests look at where the window ends up.
        server.setMoveAnswerLimit(scaledWaitMs(10000));
    }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    std::unique_ptr<LiveWindowManager> makeManager() {
        LiveWindowManager::Services s;
        s.defaults = &defaults;
        s.windows = &server;
        s.screens = &screens;
        s.ownPid = qint32(QCoreApplication::applicationPid());
        s.background = onThreadPool;
        auto manager = std::make_unique<LiveWindowManager>(std::move(s));
        manager->start();
        return manager;
    }

    // Snaps the window into the zone; whether the move landed once it is decided. A move is decided
    // within its answer limit, twice over where the window is asked again out of a tile: the wait
    // outlasts that whatever the load does meanwhile.
    std::optional<bool> snap(LiveWindowManager& manager, quint64 window, const WindowZone& zone) {
        std::optional<bool> landed;
        const ScreenArea screen = screens.areas().first();
        if (!manager.snap(window, zone, screen, [&landed](bool moved) { landed = moved; })) return false;
        waitUntil([&] { return landed.has_value(); }, 30000);
        return landed;
    }

    QRect zoneFrame(const WindowZone& zone) { return zone.frame(screens.areas().first().visible); }

    // A GTK window of this kind put into each of these zones in turn; `check` looks at each move.
    void intoEachZone(
        const char* kind, const QString& title, const QList<int>& zoneIndexes,
        const std::function<void(quint64 window, const WindowZone& zone, LiveWindowManager& manager)>& check) {
        HintedClient player;
        player.startGtk(kind, title);
        ASSERT_NE(player.window, 0u);
        auto manager = makeManager();
        const QList<WindowZone> zones = WindowZone::defaults();
        for (int index : zoneIndexes) {
            SCOPED_TRACE(zones[index].name.toStdString());
            check(player.window, zones[index], *manager);
        }
    }

    // Snapped into the zone without a word: inside it, as large as a ratio allows there (it fills
    // the zone's width or its height), centred.
    void snapLargestCentred(LiveWindowManager& manager, quint64 window, const WindowZone& zone) {
        const QRect expected = zoneFrame(zone);
        ASSERT_EQ(snap(manager, window, zone), true) << manager.lastError().value_or(QString()).toStdString();
        EXPECT_FALSE(manager.lastError()) << manager.lastError().value_or(QString()).toStdString();
        const QRect frame = server.frame(window).value_or(QRect());
        EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(frame)) << describe(frame) << " in " << describe(expected);
        EXPECT_TRUE(expected.width() - frame.width() <= 2 || expected.height() - frame.height() <= 2)
            << describe(frame) << " in " << describe(expected);
        EXPECT_LE(std::abs((frame.left() - expected.left()) - (expected.right() - frame.right())), 2)
            << describe(frame);
        EXPECT_LE(std::abs((frame.top() - expected.top()) - (expected.bottom() - frame.bottom())), 2)
            << describe(frame);
    }

    ScopedLanguage english{"en"};
    FakeDefaults defaults;
    XcbWindowServer server;
    QtScreens screens;
};

// The left and right halves, the top half (short and wide: the height bounds the picture) and the
// centre zone: the frame lies inside the zone, as large as its ratio allows there and centred,
// with the picture's 16:9 kept; nothing asks the manager to maximise it and no tile is blamed.
TEST_F(HintedWindowsOnDisplay, AWindowKeepingItsAspectLandsInsideTheZone) {
    HintedClient player;
    player.startGtk("aspect", "Tolvane video player");
    ASSERT_NE(player.window, 0u);
    auto manager = makeManager();
    const QList<WindowZone> zones = WindowZone::defaults();
    for (int index : {0, 1, 3, 9}) {
        const WindowZone& zone = zones[index];
        SCOPED_TRACE(zone.name.toStdString());
        ManagerRequests requests(player.window);
        ASSERT_NO_FATAL_FAILURE(snapLargestCentred(*manager, player.window, zone));
        // GTK counts the ratio past its base size of 160 × 90, itself 16:9.
        const QSize client = clientSize(player.window);
        EXPECT_LE(std::abs(client.width() * 9 - client.height() * 16), 16) << client.width() << "x" << client.height();
        EXPECT_EQ(requests.maximiseRequests(), 0);
    }
}

// A GTK window keeping 16:9 with a least size of another shape, 320 × 240, which GDK also writes as
// its base size: openbox and kwin_x11 hold the ratio past that base (as ICCCM reads it), mutter and
// metacity of the whole client area, xfwm4, icewm and fluxbox neither (GTK then keeps the whole
// area's). In every zone the window lands inside it, centred and as large as the manager's reading
// allows, with one move and nothing else asked of the manager: no maximise, no size outside the
// zone on the way, no text.
class AspectPastABase : public HintedWindowsOnDisplay {};

TEST_F(AspectPastABase, LandsInsideEveryZoneWithOneMove) {
    intoEachZone(
        "aspect-least", "Tolvane player with a least size", {9, 0, 5, 8, 3},
        [this](quint64 window, const WindowZone& zone, LiveWindowManager& manager) {
            const QRect expected = zoneFrame(zone);
            const QSize before = clientSize(window);
            ManagerRequests requests(window);
            ASSERT_NO_FATAL_FAILURE(snapLargestCentred(manager, window, zone));
            const QSize client = clientSize(window);
            const bool wholeKept = std::abs(client.width() * 9 - client.height() * 16) <= 16;
            const bool pastBaseKept = std::abs((client.width() - 320) * 9 - (client.height() - 240) * 16) <= 16;
            EXPECT_TRUE(wholeKept || pastBaseKept) << client.width() << "x" << client.height();
            QStringList sent;
            for (const ManagerRequests::Request& r : requests.requests()) sent << r.type;
            // No move when it is there already (the same zone twice); else exactly one.
            EXPECT_TRUE(sent.isEmpty() || sent == QStringList{"_NET_MOVERESIZE_WINDOW"})
                << sent.join(' ').toStdString();
            // Its size from before (moved first, resized after) or one inside the zone:
            // never a flash.
            for (const QSize& size : requests.sizes())
                EXPECT_TRUE(size == before || (size.width() <= expected.width() && size.height() <= expected.height()))
                    << "passed through " << size.width() << "x" << size.height();
        });
}

// Asked for a frame keeping the ratio as the other managers read it, a manager holding the window
// to its own reading gives it a frame of that ratio instead: the window's own answer, refused, never
// a tile of the manager's, so nothing asks to maximise it and back.
TEST_F(AspectPastABase, TheRatioReadTheOtherWayIsTheWindowsAnswerNeverATile) {
    HintedClient player;
    player.startGtk("aspect-least", "Tolvane player read the other way");
    ASSERT_NE(player.window, 0u);
    server.setMoveAnswerLimit(scaledWaitMs(2000));
    const std::optional<WindowSizeHints> hints = server.sizeHints(player.window);
    ASSERT_TRUE(hints);
    // mutter and metacity hold the ratio of the whole client area, openbox and kwin_x11 past the
    // base; xfwm4 and icewm take either.
    const std::optional<bool> wholeRead = perTestWindowManager<std::optional<bool>>(
        {{"mutter", true}, {"metacity", true}, {"openbox", false}, {"kwin_x11", false}}, std::nullopt);
    const QSize otherClient = wholeRead.value_or(true) ? QSize(720, 465) : QSize(720, 405);
    const QMargins m = hints->frame;
    const QRect asked(100, 100, otherClient.width() + m.left() + m.right(),
                      otherClient.height() + m.top() + m.bottom());
    ManagerRequests requests(player.window);
    const WindowServer::Status status = server.setFrame(player.window, asked);
    EXPECT_EQ(requests.maximiseRequests(), 0);
    // Where the manager holds it to neither reading, the window may still settle on its own.
    if (wholeRead) EXPECT_EQ(status, WindowServer::Status::Refused) << int(status);
    else EXPECT_NE(status, WindowServer::Status::Kept) << int(status);
}

// A GTK window keeping an exact 16:9 on cells of 9 × 5 pixels: few cells land on the ratio, so a
// size within a pixel of it is asked for, and every manager takes it: the window lands inside the
// zone with no refusal.
class AspectOnSteps : public HintedWindowsOnDisplay {};

TEST_F(AspectOnSteps, LandsInsideTheZoneWithASizeWithinAPixelOfItsRatio) {
    // kwin puts such a window on its exact ratio, off its cells, and GTK back on a cell, in turns:
    // from its first map on, the window may shrink a cell at a time whatever size it is given.
    if (testWindowManager() == "kwin_x11") GTEST_SKIP() << "kwin and GTK shrink such a window in turns";
    intoEachZone("aspect-steps", "Tolvane player on cells", {9, 0, 5},
                 [this](quint64 window, const WindowZone& zone, LiveWindowManager& manager) {
                     const QRect expected = zoneFrame(zone);
                     ManagerRequests requests(window);
                     ASSERT_EQ(snap(manager, window, zone), true)
                         << manager.lastError().value_or(QString()).toStdString();
                     EXPECT_FALSE(manager.lastError()) << manager.lastError().value_or(QString()).toStdString();
                     const QRect frame = server.frame(window).value_or(QRect());
                     EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(frame))
                         << describe(frame) << " in " << describe(expected);
                     // On its cells, or (openbox and kwin_x11 put the ratio first) on the ratio past
                     // its base.
                     const QSize client = clientSize(window);
                     const bool onCells = (client.width() - 4) % 9 == 0 && (client.height() - 4) % 5 == 0;
                     const bool onRatio = std::abs((client.width() - 4) * 9 - (client.height() - 4) * 16) <= 16;
                     EXPECT_TRUE(onCells || onRatio) << client.width() << "x" << client.height();
                     EXPECT_EQ(requests.maximiseRequests(), 0);
                 });
}

// Windows that change their own size while their move waits for the manager: the fixture's window
// that keeps changing its size through the manager, and GTK windows keeping 1:1 or 9:16 with a least
// size (written as the base size too) of another shape, which GTK and a manager reading the ratio
// past the base (openbox, kwin_x11) correct into each other, shrinking them. None of them is in a
// tile of the manager's, so nothing asks the manager to maximise one and back and no tile is blamed;
// a window seen changing its size while the manager answered is said so. Over fast managers
// (openbox, icewm) and slow ones (kwin_x11 answering through its selection, mutter, metacity).
class SelfResizing : public HintedWindowsOnDisplay {
protected:
    void snapNeverAsTile(quint64 window, const QList<int>& zoneIndexes) {
        const QString resizing = QString::fromUtf8("The application keeps changing its own size");
        const QString refused = QString::fromUtf8("Window does not allow changing position or size.");
        auto manager = makeManager();
        const QList<WindowZone> zones = WindowZone::defaults();
        for (int index : zoneIndexes) {
            SCOPED_TRACE(zones[index].name.toStdString());
            ManagerRequests requests(window);
            const std::optional<bool> landed = snap(*manager, window, zones[index]);
            ASSERT_TRUE(landed.has_value());
            EXPECT_EQ(requests.maximiseRequests(), 0);
            const QString error = manager->lastError().value_or(QString());
            EXPECT_TRUE(*landed ? error.isEmpty() : (error == resizing || error == refused)) << error.toStdString();
        }
    }
};

TEST_F(SelfResizing, AWindowKeepingOnChangingItsSizeIsNeverTakenForATile) {
    HintedClient client;
    client.startGtk("resizing", "Tolvane resizing window");
    ASSERT_NE(client.window, 0u);
    // A window that never settles is decided at the limit at the latest.
    server.setMoveAnswerLimit(scaledWaitMs(2000));
    snapNeverAsTile(client.window, {0, 3, 9});
    client.process->write("stop\n");
}

TEST_F(SelfResizing, RatioWindowsOnABaseOfAnotherShapeAreNeverTakenForATile) {
    for (const char* kind : {"aspect-square", "aspect-tall"}) {
        SCOPED_TRACE(kind);
        HintedClient player;
        player.startGtk(kind, QString("Tolvane ") + kind);
        ASSERT_NE(player.window, 0u);
        server.setMoveAnswerLimit(scaledWaitMs(2000));
        // The halves and the centre: a quarter is below the 9:16 window's least size.
        snapNeverAsTile(player.window, {0, 9, 1});
    }
}

// An xterm sized by character cells: the largest whole number of cells in the zone, centred in
// what is left over, with no request to maximise it.
TEST_F(HintedWindowsOnDisplay, ATerminalTakesWholeCellsCentredInTheZone) {
    HintedClient terminal;
    terminal.startXterm("tolvane-hinted-xterm");
    ASSERT_NE(terminal.window, 0u);
    const std::optional<WindowSizeHints> hints = server.sizeHints(terminal.window);
    ASSERT_TRUE(hints);
    ASSERT_GT(hints->increment.width(), 1);
    ASSERT_GT(hints->increment.height(), 1);
    auto manager = makeManager();
    const QList<WindowZone> zones = WindowZone::defaults();
    for (int index : {0, 8}) {
        const WindowZone& zone = zones[index];
        SCOPED_TRACE(zone.name.toStdString());
        const QRect expected = zoneFrame(zone);
        ManagerRequests requests(terminal.window);
        ASSERT_EQ(snap(*manager, terminal.window, zone), true) << manager->lastError().value_or(QString()).toStdString();
        const QRect frame = server.frame(terminal.window).value_or(QRect());
        EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(frame)) << describe(frame) << " in " << describe(expected);
        EXPECT_LT(expected.width() - frame.width(), hints->increment.width() + 2) << describe(frame);
        EXPECT_LT(expected.height() - frame.height(), hints->increment.height() + 2) << describe(frame);
        EXPECT_LE(std::abs((frame.top() - expected.top()) - (expected.bottom() - frame.bottom())), 2) << describe(frame);
        const QSize client = clientSize(terminal.window);
        EXPECT_EQ((client.width() - hints->base.width()) % hints->increment.width(), 0) << client.width();
        EXPECT_EQ((client.height() - hints->base.height()) % hints->increment.height(), 0) << client.height();
        EXPECT_EQ(requests.maximiseRequests(), 0);
        EXPECT_FALSE(manager->lastError());
    }
}

// A window of one size only (a dialog) goes to the middle of a zone larger than it, at its size.
TEST_F(HintedWindowsOnDisplay, AFixedSizeWindowGoesToTheMiddleOfTheZone) {
    HintedClient dialog;
    dialog.startGtk("fixed", "Tolvane fixed dialog");
    ASSERT_NE(dialog.window, 0u);
    const QSize size = server.frame(dialog.window).value_or(QRect()).size();
    auto manager = makeManager();
    const WindowZone leftHalf = WindowZone::defaults()[0];
    const QRect zone = zoneFrame(leftHalf);
    ASSERT_EQ(snap(*manager, dialog.window, leftHalf), true) << manager->lastError().value_or(QString()).toStdString();
    const QRect frame = server.frame(dialog.window).value_or(QRect());
    EXPECT_EQ(frame.size(), size);
    EXPECT_LE(std::abs(frame.center().x() - zone.center().x()), 1) << describe(frame) << " in " << describe(zone);
    EXPECT_LE(std::abs(frame.center().y() - zone.center().y()), 1) << describe(frame) << " in " << describe(zone);
    EXPECT_FALSE(manager->lastError());
}

// A zone smaller than the window's least size: the window's limit, and nothing sent.
TEST_F(HintedWindowsOnDisplay, AZoneBelowTheWindowsLeastSizeIsTheWindowsLimit) {
    HintedClient player;
    player.startGtk("aspect", "Tolvane small zone player");
    ASSERT_NE(player.window, 0u);
    auto manager = makeManager();
    WindowZone tiny = WindowZone::defaults()[0];
    tiny.width = tiny.height = 0.06;  // below GTK's least 160 × 90 on any screen up to 2560 wide
    const QRect before = server.frame(player.window).value_or(QRect());
    ManagerRequests requests(player.window);
    EXPECT_EQ(snap(*manager, player.window, tiny), false);
    EXPECT_EQ(manager->lastError().value_or(QString()),
              QString::fromUtf8("Window does not fit in the zone: its own size limits do not allow it."));
    EXPECT_TRUE(requests.requests().isEmpty());
    EXPECT_EQ(server.frame(player.window), before);
}

}  // namespace

namespace {

// Asked for a frame of another shape (the zone itself, as the program asked before it read the
// hints), the window keeps its picture where the manager follows its hints: the manager's refusal
// is the window's, never taken for a tile of the manager's, so nothing asks it to maximise the
// window and back.
TEST_F(HintedWindowsOnDisplay, AFrameOfAnotherShapeIsTheWindowsRefusalNeverATile) {
    HintedClient player;
    player.startGtk("aspect", "Tolvane refusing player");
    ASSERT_NE(player.window, 0u);
    server.setMoveAnswerLimit(scaledWaitMs(2000));
    const QRect leftHalf = zoneFrame(WindowZone::defaults()[0]);
    ManagerRequests requests(player.window);
    const WindowServer::Status status = server.setFrame(player.window, leftHalf);
    EXPECT_EQ(requests.maximiseRequests(), 0);
    // The managers that hold the window to its ratio (icewm and fluxbox give the size asked, and
    // xfwm4 may, with the client putting its ratio back afterwards).
    const bool ratioKept = perTestWindowManager<bool>({{"xfwm4", false}, {"icewm", false}, {"fluxbox", false}}, true);
    if (ratioKept) {
        EXPECT_EQ(status, WindowServer::Status::Refused);
        const QSize client = clientSize(player.window);
        EXPECT_LE(std::abs(client.width() * 9 - client.height() * 16), 16) << client.width() << "x" << client.height();
    } else {
        EXPECT_TRUE(status == WindowServer::Status::Done || status == WindowServer::Status::Refused) << int(status);
    }
}

// 16:9 on a player that keeps its picture 16:9: the frame asked for (title bar included) is of
// another shape, so a manager holding the window to its ratio refuses it, and the page says the
// window kept its own ratio rather than that it did not allow 16:9.
TEST_F(HintedWindowsOnDisplay, SixteenByNineOnAPlayerSaysItsOwnRatioWasKept) {
    HintedClient player;
    player.startGtk("aspect", "Tolvane widescreen player");
    ASSERT_NE(player.window, 0u);
    runTool("xdotool", {"windowactivate", "--sync", QString::number(player.window)});
    ASSERT_TRUE(waitUntil([&] { return server.activeWindow() == player.window; }, 5000));
    auto manager = makeManager();
    const QString ownRatio = QString::fromUtf8("The application kept its own aspect ratio instead of 16:9.");
    manager->makeWidescreen();
    ASSERT_TRUE(waitUntil([&] { return manager->lastError() == ownRatio || !manager->arranged().isEmpty(); }, 10000))
        << manager->lastError().value_or(QString()).toStdString();
    // xfwm4, icewm and fluxbox give the size asked for: no refusal to word.
    if (perTestWindowManager<bool>({{"xfwm4", false}, {"icewm", false}, {"fluxbox", false}}, true)) {
        EXPECT_EQ(manager->lastError(), ownRatio);
    }
}

// A terminal and a 16:9 player in kwin's quick tiles (which hold them to the tile's frame, the
// player's ratio too), then a zone: kwin ignores every move of a window in its tile and lets go of
// it at its own toggle, the tile's shortcut, which the program asks kwin's shortcut service for
// over the session bus (the manager's own bus here, as a desktop session's). Nothing asks kwin to
// change the window's state; the one move refused by the tile is followed by exactly one move, the
// window passes through no size but its size from before the tile and one inside the zone, and lands
// in the zone as its hints allow.
class ManagerTileExit : public HintedWindowsOnDisplay {
protected:
    void SetUp() override {
        HintedWindowsOnDisplay::SetUp();
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + qgetenv("TOLVANE_TEST_ROOT") + "/wm-bus");
    }
};

TEST_F(ManagerTileExit, LeavesTheTileWithOneMoveAfterIt) {
    if (testWindowManager() != "kwin_x11") GTEST_SKIP() << "only kwin lets go of a tile of its own";
    HintedClient terminal, player;
    terminal.startXterm("tolvane-tiled-xterm");
    player.startGtk("aspect", "Tolvane tiled player");
    ASSERT_NE(terminal.window, 0u);
    ASSERT_NE(player.window, 0u);
    auto manager = makeManager();
    const WindowZone right = WindowZone::defaults()[1];
    const QRect expected = zoneFrame(right);
    for (const quint64 window : {terminal.window, player.window}) {
        for (const QString& tile : managerTiles()) {
            SCOPED_TRACE((window == player.window ? "player, " : "terminal, ") + tile.toStdString());
            const QSize untiled = clientSize(window);
            ASSERT_TRUE(tileByManager(window, tile));
            ManagerRequests requests(window);
            ASSERT_EQ(snap(*manager, window, right), true) << manager->lastError().value_or(QString()).toStdString();
            EXPECT_FALSE(manager->lastError());
            const QRect frame = server.frame(window).value_or(QRect());
            EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(frame))
                << describe(frame) << " in " << describe(expected);
            QStringList sent;
            for (const ManagerRequests::Request& r : requests.requests()) sent << r.type;
            QStringList passed;
            for (const QSize& size : requests.sizes())
                passed << QString::asprintf("%dx%d", size.width(), size.height());
            SCOPED_TRACE("sizes passed: " + passed.join(' ').toStdString());
            EXPECT_EQ(sent, (QStringList{"_NET_MOVERESIZE_WINDOW", "_NET_MOVERESIZE_WINDOW"}));
            const QSize client = clientSize(window);
            ASSERT_FALSE(requests.sizes().isEmpty());
            EXPECT_EQ(requests.sizes().last(), client);
            for (const QSize& size : requests.sizes()) {
                EXPECT_TRUE(size == untiled || (size.width() <= expected.width() && size.height() <= expected.height()))
                    << "passed through " << size.width() << "x" << size.height();
            }
            if (window == player.window) {
                EXPECT_LE(std::abs(client.width() * 9 - client.height() * 16), 16)
                    << client.width() << "x" << client.height();
            }
        }
    }
}

}  // namespace
