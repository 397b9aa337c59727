// tolvane-test: display
// tolvane-test: managers xfwm4 mutter metacity kwin_x11
// The snap companion on a real X server with a window manager (openbox unless TOLVANE_TEST_WM
// names another): one client process shows three windows;
// putting the first into the left half (wmctrl) opens the companion over the right half, the
// keys choose the window to move there (through the layouts' own mover), a window too wide for
// the half comes back with the failure text, a zone key pressed while the panel holds the keyboard
// still moves the window, and moving the first window away or activating another application closes it; without a
// compositor the free half around the card shows the desktop under it.
#include "core/HotKeyManager.h"
#include "core/Localization.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XInputPointerWatch.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/FakeWindowManager.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"
#include "windows/LiveAccessibilityWindows.h"
#include "windows/SnapWindowSearch.h"
#include "windows/companion/LiveSnapCompanionController.h"
#include "windows/companion/views/SnapCompanionPanel.h"
#include "windows/layouts/LiveWindowManager.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QWindow>

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <tuple>

namespace {

// Started with TOLVANE_COMPANION_CLIENT=<titles separated by '|'>: one window per title in this
// one process, their ids printed on one line; then "min <index> <width>" lines on standard input
// set a window's minimum width (0 clears it).
int runAsClient() {
    const char* titleList = std::getenv("TOLVANE_COMPANION_CLIENT");
    if (!titleList) return 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) std::_Exit(2);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto intern = [c](const char* n) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(n), n), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const quint32 pid = quint32(::getpid());
    QList<xcb_window_t> windows;
    int offset = 0;
    for (const QString& title : QString::fromUtf8(titleList).split('|')) {
        const xcb_window_t w = xcb_generate_id(c);
        const quint32 values[] = {screen->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100 + offset, 100 + offset, 500, 350, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const QByteArray name = title.toUtf8();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_NAME"), intern("UTF8_STRING"), 8,
                            name.size(), name.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        static const char wmClass[] = "companion-client\0CompanionClient";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass),
                            wmClass);
        xcb_map_window(c, w);
        windows.append(w);
        offset += 60;
    }
    xcb_flush(c);
    for (xcb_window_t w : windows) std::printf("%u ", w);
    std::printf("\n");
    std::fflush(stdout);
    std::string line;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
        if (xcb_connection_has_error(c)) break;
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) break;
        line.append(buffer, size_t(n));
        for (size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
            int index = 0, width = 0;
            if (std::sscanf(line.c_str(), "min %d %d", &index, &width) != 2 || index >= windows.size()) continue;
            // WM_NORMAL_HINTS: flags, four unused, then the minimum size (PMinSize).
            quint32 hints[18] = {};
            hints[0] = width > 0 ? 16u : 0u;
            hints[5] = quint32(width);
            hints[6] = 1;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[index], XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
            // And grows to it, as a toolkit does: icewm and fluxbox widen no window for a new minimum.
            const quint32 grown[] = {quint32(width)};
            if (width > 0) xcb_configure_window(c, windows[index], XCB_CONFIG_WINDOW_WIDTH, grown);
            xcb_flush(c);
            std::printf("ok\n");
            std::fflush(stdout);
        }
    }
    std::_Exit(0);
}
const int kRunAsClient = runAsClient();

QString run(const QString& program, const QStringList& args) { return runTool(program, args); }

quint64 activeWindow() { return run("xdotool", {"getactivewindow"}).trimmed().toULongLong(); }

// _NET_FRAME_EXTENTS: left, right, top, bottom.
QList<int> frameExtents(quint64 window) {
    const QString out = run("xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
    QList<int> extents;
    for (const QString& part : out.section('=', 1).split(',', Qt::SkipEmptyParts)) extents.append(part.trimmed().toInt());
    return extents.size() == 4 ? extents : QList<int>{0, 0, 0, 0};
}

// The outer frame as xwininfo and xprop report it: the client's absolute place widened by the
// decorations.
QRect outerFrame(quint64 window) {
    const QString info = run("xwininfo", {"-id", QString::number(window)});
    auto field = [&](const QString& name) {
        const qsizetype at = info.indexOf(name);
        return at < 0 ? 0 : info.mid(at + name.size()).section('\n', 0, 0).trimmed().toInt();
    };
    const QList<int> e = frameExtents(window);
    return QRect(field("Absolute upper-left X:") - e[0], field("Absolute upper-left Y:") - e[2],
                 field("Width:") + e[0] + e[1], field("Height:") + e[2] + e[3]);
}

// Asks the window manager for this outer frame (north-west gravity places the frame's corner).
void placeFrame(quint64 window, const QRect& frame) {
    const QList<int> e = frameExtents(window);
    run("wmctrl", {"-i", "-r", QString::number(window), "-e",
                   QStringLiteral("1,%1,%2,%3,%4")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width() - e[0] - e[1])
                       .arg(frame.height() - e[2] - e[3])});
}

struct ClientProcess {
    std::unique_ptr<QProcess> process;
    QList<quint64> windows;

    void start(const QString& titles) {
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOLVANE_COMPANION_CLIENT", titles);
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(), {});
        process->waitForReadyRead(scaledWaitMs(10000));
        for (const QString& id : QString::fromLatin1(process->readLine()).trimmed().split(' ', Qt::SkipEmptyParts))
            windows.append(id.trimmed().toULongLong());
        for (quint64 w : windows)
            waitUntil([&] { return run("wmctrl", {"-l"}).contains(QString::asprintf("0x%08llx", w)); }, 10000);
    }
    void setMinimumWidth(int index, int width) {
        process->write(QStringLiteral("min %1 %2\n").arg(index).arg(width).toLatin1());
        process->waitForReadyRead(scaledWaitMs(5000));
        process->readAll();
    }
    void stop() {
        process->kill();
        process->waitForFinished(scaledWaitMs(5000));
    }
};

class SnapCompanionOnDisplay : public ::testing::Test {
protected:
    static inline ClientProcess* editor = nullptr;
    static inline ClientProcess* other = nullptr;

    static void SetUpTestSuite() {
        editor = new ClientProcess;
        editor->start("Companion one|Companion two|Companion three");
        other = new ClientProcess;
        other->start("Another application");
    }
    static void TearDownTestSuite() {
        editor->stop();
        other->stop();
        delete editor;
        delete other;
        editor = other = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(editor->windows.size(), 3);
        ASSERT_EQ(other->windows.size(), 1);
        ASSERT_TRUE(server.isTrusted());
        editor->setMinimumWidth(1, 0);
        for (int i = 0; i < 3; ++i) {
            placeFrame(window(i), start(i));
            ASSERT_TRUE(settlesAt(window(i), start(i), 2)) << i;
        }
        // Front to back: one, two, three.
        for (int i : {2, 1, 0}) focus(window(i));
        manager.setSuggestSameApp(true);
        manager.moveThrough(&server, onThreadPool);
        pointer.start();
        controller = makeController();
    }

    void TearDown() override {
        controller.reset();
        pointer.stop();
        QThreadPool::globalInstance()->waitForDone();
    }

    static quint64 window(int i) { return editor->windows[i]; }
    static QRect start(int i) { return QRect(100 + 60 * i, 100 + 60 * i, 520, 380); }

    void focus(quint64 w) {
        run("xdotool", {"windowactivate", "--sync", QString::number(w)});
        waitUntil([&] { return activeWindow() == w; }, 5000);
    }

    std::unique_ptr<LiveSnapCompanionController> makeController() {
        LiveSnapCompanionController::Services s;
        s.windows = &server;
        s.onScreen = &server;
        s.access = std::make_shared<LiveAccessibilityWindows>(server, nullptr);
        s.screens = &screens;
        s.pointer = &pointer;
        s.clicks = std::make_shared<XInputPointerWatch>();
        s.ownPid = qint32(QCoreApplication::applicationPid());
        s.now = [this] { return clock.elapsed() + clockAhead; };
        s.background = onThreadPool;
        s.makePanel = [this](LiveSnapCompanionController& c) -> std::unique_ptr<SnapCompanionPanelHost> {
            auto made =
                std::make_unique<SnapCompanionPanel>(c, SnapCompanionView::IconProvider{}, blends, &hotKeyManager);
            panel = made.get();
            return made;
        };
        auto made = std::make_unique<LiveSnapCompanionController>(std::move(s));
        made->start(&manager);
        return made;
    }

    QRect visible() const { return screens.areas().first().visible; }
    QRect leftHalf() const { return QRect(visible().x(), visible().y(), visible().width() / 2, visible().height()); }
    QRect rightHalf() const {
        const QRect left = leftHalf();
        return QRect(left.right() + 1, left.y(), visible().right() - left.right(), left.height());
    }

    bool settlesAt(quint64 w, const QRect& expected, int tolerance) {
        return waitUntil([&] {
            return SnapCompanionGeometry::matches(outerFrame(w), expected, tolerance);
        }, 5000);
    }

    QStringList titles() const {
        QStringList out;
        for (const SwitchableWindow& w : controller->results()) out << w.title;
        return out;
    }

    // Window one into the left half by hand; the companion opens over the right half.
    void openCompanion() {
        placeFrame(window(0), leftHalf());
        ASSERT_TRUE(waitUntil([&] { return controller->isPresented() && !controller->isDiscovering(); }, 10000))
            << "no companion";
        EXPECT_EQ(controller->destination(), QRect(outerFrame(window(0)).right() + 1, visible().y(),
                                                   visible().right() - outerFrame(window(0)).right(),
                                                   visible().height()));
        ASSERT_EQ(titles(), (QStringList{"Companion two", "Companion three"}));
    }

    void key(const QString& name) { run("xdotool", {"key", name}); }

    ScopedLanguage english{"en"};
    XcbWindowServer server;
    QtScreens screens;
    XInputPointerWatch pointer;
    XcbHotKeys hotKeys;
    HotKeyManager hotKeyManager{&hotKeys};
    FakeWindowManager manager;
    QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 clockAhead = 0;  // moves the controller's clock past its wait between two equal offers
    std::unique_ptr<LiveSnapCompanionController> controller;
    bool blends = true;  // whether the panels made pretend a compositor runs
    SnapCompanionPanel* panel = nullptr;
};

TEST_F(SnapCompanionOnDisplay, DownAndReturnMoveTheThirdWindowIntoTheFreeHalf) {
    openCompanion();
    // The panel is on the X server over the free half.
    const QString panel = run("xwininfo", {"-name", "Tolvane snap companion"});
    EXPECT_TRUE(panel.contains("IsViewable")) << panel.toStdString();
    const QRect expected = controller->destination().adjusted(4, 4, -4, -4);
    EXPECT_TRUE(panel.contains(QStringLiteral("Absolute upper-left X:  %1").arg(expected.x()))) << panel.toStdString();
    EXPECT_TRUE(panel.contains(QStringLiteral("Width: %1").arg(expected.width()))) << panel.toStdString();

    key("Down");
    ASSERT_TRUE(waitUntil([&] { return controller->selectedIndex() == 1; }, 5000));
    key("Return");
    ASSERT_TRUE(settlesAt(window(2), controller->destination(), SnapWindowReader::kPlacementTolerance))
        << outerFrame(window(2)).x() << "," << outerFrame(window(2)).width();
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window(2); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !controller->isPresented(); }, 5000));
    ASSERT_EQ(manager.remembered.size(), 1);
    EXPECT_EQ(manager.remembered.first().first, window(2));
    EXPECT_TRUE(SnapCompanionGeometry::matches(outerFrame(window(0)), leftHalf(), 2)) << "the first window stayed";
}

// This display has no compositor: the free half around the card shows the desktop under it, with
// only a thin outline at its edge, never an opaque block.
TEST_F(SnapCompanionOnDisplay, WithoutACompositorTheFreeHalfAroundTheCardStaysVisible) {
    // mutter composites the screen itself (xfwm4 and metacity run here with theirs off).
    if (perTestWindowManager<bool>({{"mutter", true}}, false))
        GTEST_SKIP() << "the display has a compositing manager";
    const QRgb desktop = qRgb(0x33, 0x66, 0xcc);
    run("xsetroot", {"-solid", "#3366cc"});
    controller.reset();  // the one made before a blending panel was ruled out
    blends = false;
    controller = makeController();
    openCompanion();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }, 5000));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    QWidget* card = panel->view()->card();
    const QRect cardOnScreen(card->mapToGlobal(QPoint(0, 0)), card->size());
    const QRect half = panel->geometry();
    ASSERT_LT(cardOnScreen.bottom() + 40, half.bottom()) << "no free room below the card";
    auto pixel = [](const QPoint& at) {
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0) & 0xffffff;
    };
    // Below the card, and beside it when there is room: the desktop.
    const QPoint below(half.center().x(), (cardOnScreen.bottom() + half.bottom()) / 2);
    EXPECT_EQ(pixel(below), desktop & 0xffffff);
    if (cardOnScreen.left() - half.left() > 40) {
        EXPECT_EQ(pixel(QPoint(half.left() + 20, below.y())), desktop & 0xffffff);
    }
    // The card itself and the outline are drawn.
    EXPECT_NE(pixel(cardOnScreen.center()), desktop & 0xffffff);
    EXPECT_NE(pixel(QPoint(half.left() + 1, below.y())), desktop & 0xffffff);
    run("xsetroot", {"-def"});
}

TEST_F(SnapCompanionOnDisplay, AWindowTooWideForTheHalfComesBackWithTheFailureText) {
    editor->setMinimumWidth(1, visible().width() * 3 / 4);
    // The window reaches its new minimum in the window manager's own time.
    ASSERT_TRUE(waitUntil([&] { return outerFrame(window(1)).width() >= visible().width() * 3 / 4; }, 5000))
        << outerFrame(window(1)).width();
    const QRect before = outerFrame(window(1));
    openCompanion();
    key("Return");  // the first row: window two
    ASSERT_TRUE(waitUntil([&] { return controller->error().has_value(); }, 10000));
    EXPECT_EQ(*controller->error(), "Failed to snap window. Its minimum size may exceed the available half.");
    EXPECT_TRUE(settlesAt(window(1), before, 2)) << outerFrame(window(1)).width();
    EXPECT_TRUE(controller->isPresented());
    key("Escape");
    EXPECT_TRUE(waitUntil([&] { return !controller->isPresented(); }, 5000));
}

// The panel holds the keyboard, so no grab of the program's own sees a press: a zone key (the
// right half on Ctrl+Alt+B, which no window manager binds) still moves the active window there and
// the companion that was open goes.
TEST_F(SnapCompanionOnDisplay, AZoneKeyPressedWhileThePanelHoldsTheKeyboardMovesTheWindow) {
    FakeDefaults defaults;
    QList<WindowZone> zones = WindowZone::defaults();
    for (WindowZone& zone : zones) zone.shortcut.reset();
    zones[1].shortcut = VaneShortcut{11, 0x1800};
    LiveWindowManager::Services s;
    s.defaults = &defaults;
    s.windows = &server;
    s.screens = &screens;
    s.hotKeys = &hotKeyManager;
    s.ownPid = qint32(QCoreApplication::applicationPid());
    s.background = onThreadPool;
    LiveWindowManager layouts(std::move(s));
    layouts.setZones(zones);
    layouts.start();
    ASSERT_TRUE(hotKeyManager.isGrabbed(HotKeyIds::WindowZoneGroupBase));

    openCompanion();
    ASSERT_TRUE(waitUntil([&] { return panel && panel->holdsKeyboard(); }, 5000)) << "the panel holds no keyboard";
    const QPointer<SnapCompanionPanel> opened = panel;
    key("ctrl+alt+b");
    EXPECT_TRUE(settlesAt(window(0), rightHalf(), 2))
        << outerFrame(window(0)).x() << "," << outerFrame(window(0)).width();
    EXPECT_TRUE(waitUntil([&] { return !opened; }, 5000)) << "the companion stayed";
    EXPECT_FALSE(layouts.lastError()) << layouts.lastError().value_or(QString()).toStdString();
    QThreadPool::globalInstance()->waitForDone();
}

// The program's shortcuts pressed while the companion maps, holds the keyboard and goes each act
// once, in the order pressed: two of them (Ctrl+Alt+B and Ctrl+Alt+Shift+B) alternated, typed as
// the panel opens, once it holds the keyboard (the first closes it, the others come as it goes)
// and right behind an Escape that closes it.
TEST_F(SnapCompanionOnDisplay, ShortcutsPressedWhileTheCompanionComesHoldsAndGoesActOnceInOrder) {
    QString log;
    for (const auto& [id, shortcut, mark] :
         {std::tuple{HotKeyIds::WindowZoneGroupBase, VaneShortcut{11, 0x1800}, 'b'},
          std::tuple{HotKeyIds::WindowZoneGroupBase + 1, VaneShortcut{11, 0x1A00}, 'B'}}) {
        const qint32 status = hotKeyManager.registerShortcut(id, shortcut, [&log, mark] { log += QLatin1Char(mark); });
        if (status != HotKeys::NoError) GTEST_SKIP() << shortcut.label().toStdString() << " is not ours here";
    }
    const QStringList keys{"ctrl+alt+b", "ctrl+alt+shift+b", "ctrl+alt+b", "ctrl+alt+shift+b"};
    const auto typeInBackground = [](QProcess& typing, const QStringList& typed) {
        typing.start("xdotool", QStringList{"key", "--delay", "40"} + typed);
        return typing.waitForStarted(scaledWaitMs(5000));
    };
    struct Phase {
        const char* name;
        bool openFirst;      // the panel holds the keyboard before the typing starts
        QStringList before;  // typed ahead of the shortcuts in the same run
        bool left;           // the half the window goes to, the other one's each time
    };
    const Phase phases[] = {{"while it maps", false, {}, true},
                            {"while it holds the keyboard", true, {}, false},
                            {"while it goes", true, {"Escape"}, true}};
    QString expected;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        // The same offer again is not held back as a repeat.
        clockAhead += LiveSnapCompanionController::kRepeatMs;
        const QRect half = phase.left ? leftHalf() : rightHalf();
        QProcess typing;
        if (phase.openFirst) {
            placeFrame(window(0), half);
            ASSERT_TRUE(waitUntil(
                [&] {
                    return controller->isPresented() && !controller->isDiscovering() &&
                           (controller->destination().x() > half.x()) == phase.left && panel && panel->holdsKeyboard();
                },
                10000))
                << "no companion holding the keyboard";
            ASSERT_TRUE(typeInBackground(typing, phase.before + keys));
        } else {
            ASSERT_TRUE(typeInBackground(typing, keys));
            placeFrame(window(0), half);
        }
        ASSERT_TRUE(typing.waitForFinished(scaledWaitMs(10000)));
        expected += "bBbB";
        EXPECT_TRUE(waitUntil([&] { return log.size() >= expected.size(); }, 5000)) << log.toStdString();
        ASSERT_TRUE(settlesAt(window(0), half, 2));
    }
    // One more behind them all: nothing came twice on the way.
    key("ctrl+alt+b");
    ASSERT_TRUE(waitUntil([&] { return log.size() > expected.size(); }, 5000)) << log.toStdString();
    EXPECT_EQ(log, expected + "b");
}

TEST_F(SnapCompanionOnDisplay, MovingTheWindowAwayOrActivatingAnotherApplicationClosesIt) {
    openCompanion();
    // Letters go to the search field; Tab steers the list and never reaches the field.
    key("t");
    key("w");
    key("Tab");
    ASSERT_TRUE(waitUntil([&] { return titles() == QStringList{"Companion two"}; }, 5000)) << titles().join(',').toStdString();
    EXPECT_EQ(controller->query(), "tw");
    key("BackSpace");
    key("BackSpace");
    EXPECT_TRUE(waitUntil([&] { return titles().size() == 2; }, 5000));

    placeFrame(window(0), QRect(300, 200, 520, 380));
    EXPECT_TRUE(waitUntil([&] { return !controller->isPresented(); }, 5000)) << "moved away";

    openCompanion();
    focus(other->windows[0]);
    EXPECT_TRUE(waitUntil([&] { return !controller->isPresented(); }, 5000)) << "another application";
}

}  // namespace
