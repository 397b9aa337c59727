// tolvane-test: display
// Window layouts on a real X server with openbox and two xterms: the layout shortcuts and 16:9
// through real key grabs pressed with xdotool, a combination another client grabbed first, and
// drag-to-edge snapping with its preview while xdotool drags a title bar.
#include "core/HotKeyManager.h"
#include "platform/KeyCodes.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XInputPointerWatch.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "windows/layouts/LiveWindowManager.h"
#include "windows/layouts/views/SnapPreviewWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>
#include <vector>

namespace {

QString runCommand(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void xdotool(const QString& line) { runCommand("xdotool", line.split(' ', Qt::SkipEmptyParts)); }

quint64 focusedWindow() { return runCommand("xdotool", {"getactivewindow"}).trimmed().toULongLong(); }

// The client geometry wmctrl reports for the window.
std::optional<QRect> wmctrlGeometry(quint64 window) {
    const QString id = QString::asprintf("0x%08llx", window);
    for (const QString& line : runCommand("wmctrl", {"-lG"}).split('\n')) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() >= 6 && f[0] == id) return QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
    }
    return std::nullopt;
}

bool near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// How many of the four Ctrl+Alt+arrow combinations another client (openbox) holds. Looked at
// under a server grab: openbox grabs its keys one by one, so outside one a look could see only
// some of them taken, and a probe grab landing between two of openbox's would take that key from
// it for good.
int arrowsHeldElsewhere() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return -1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const quint16 modifiers = KeyCodes::xModifiersFor(KeyCodes::kControl | KeyCodes::kOption);
    QList<xcb_keycode_t> codes;
    for (quint32 key : {123u, 124u, 125u, 126u}) {  // left, right, down, up
        xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, KeyCodes::keysymForKeyCode(key).value_or(0));
        codes << (found ? found[0] : 0);
        std::free(found);
    }
    xcb_key_symbols_free(symbols);
    int held = 0;
    xcb_grab_server(c);
    for (xcb_keycode_t code : codes) {
        if (xcb_generic_error_t* error = xcb_request_check(
                c, xcb_grab_key_checked(c, 0, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))) {
            std::free(error);
            ++held;
        } else {
            xcb_ungrab_key(c, code, root, modifiers);
        }
    }
    std::free(xcb_request_check(c, xcb_ungrab_server_checked(c)));
    xcb_disconnect(c);
    return held;
}

// Whether openbox may keep its own Ctrl+Alt+arrow bindings (desktop switching). Rewrites the
// test's own openbox configuration and has the running openbox read it again.
bool openboxHoldsArrows(bool hold) {
    const int wanted = hold ? 4 : 0;
    // Left as it is when it already is so: a reconfiguration would go on under the test.
    if (arrowsHeldElsewhere() == wanted) return true;
    QFile system("/etc/xdg/openbox/rc.xml");
    if (!system.open(QIODevice::ReadOnly)) return false;
    QString config = QString::fromUtf8(system.readAll());
    if (!hold)
        config.remove(QRegularExpression("<keybind key=\"C-A-(Left|Right|Up|Down)\">.*?</keybind>",
                                         QRegularExpression::DotMatchesEverythingOption));
    const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME") + "/openbox";
    QDir().mkpath(dir);
    QFile own(dir + "/rc.xml");
    if (!own.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    own.write(config.toUtf8());
    own.close();
    runCommand("openbox", {"--reconfigure"});
    // Reconfigured once all four grabs are openbox's, or none is; the limit only guards a hang.
    return waitUntil([wanted] { return arrowsHeldElsewhere() == wanted; }, 60000);
}

struct Terminal {
    std::unique_ptr<QProcess> process;
    quint64 window = 0;
};

class WindowManagerOnDisplay : public ::testing::Test {
protected:
    static inline std::vector<Terminal>* terminals = nullptr;

    static void SetUpTestSuite() {
        terminals = new std::vector<Terminal>;
        for (const char* title : {"tolvane-xterm-one", "tolvane-xterm-two"}) {
            Terminal t;
            t.process = std::make_unique<QProcess>();
            t.process->start("xterm", {"-T", title, "-geometry", "80x24+200+150", "-e", "sleep", "600"});
            QString id;
            waitUntil([&] {
                id = runCommand("xdotool", {"search", "--name", title}).trimmed();
                return !id.isEmpty() && !runCommand("wmctrl", {"-l"}).isEmpty() && wmctrlGeometry(id.section('\n', 0, 0).toULongLong());
            }, 10000);
            t.window = id.section('\n', 0, 0).toULongLong();
            terminals->push_back(std::move(t));
        }
    }
    static void TearDownTestSuite() {
        for (Terminal& t : *terminals) {
            t.process->kill();
            t.process->waitForFinished(5000);
        }
        delete terminals;
        terminals = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(terminals->size(), 2u);
        for (const Terminal& t : *terminals) ASSERT_NE(t.window, 0u) << "xterm did not show";
        ASSERT_TRUE(server.isTrusted());
        ASSERT_TRUE(openboxHoldsArrows(false));
        focus((*terminals)[0].window);
    }

    void TearDown() override {
        // A window move may still be on its way on the pool; it uses the window server.
        QThreadPool::globalInstance()->waitForDone();
    }

    void focus(quint64 window) {
        runCommand("xdotool", {"windowactivate", "--sync", QString::number(window)});
        waitUntil([&] { return focusedWindow() == window; }, 5000);
    }

    std::unique_ptr<LiveWindowManager> makeManager() {
        LiveWindowManager::Services s;
        s.defaults = &defaults;
        s.windows = &server;
        s.screens = &screens;
        s.hotKeys = &hotKeyManager;
        s.pointer = &pointer;
        s.makePreview = []() -> std::unique_ptr<SnapPreview> { return std::make_unique<SnapPreviewWindow>(nullptr); };
        s.ownPid = qint32(QCoreApplication::applicationPid());
        s.now = [this] { return clock.elapsed(); };
        s.background = [](std::function<std::function<void()>()> work) {
            QThreadPool::globalInstance()->start([work] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), work(), Qt::QueuedConnection);
            });
        };
        auto manager = std::make_unique<LiveWindowManager>(std::move(s));
        manager->start();
        return manager;
    }

    QRect visible() const { return screens.areas().first().visible; }
    QRect frameOf(quint64 window) const { return server.frame(window).value_or(QRect()); }

    // The outer frame reached the expected rectangle (the window manager rounds to character cells).
    bool settlesAt(quint64 window, const QRect& expected, int tolerance = 20) {
        return waitUntil([&] {
            const QRect f = frameOf(window);
            return near(f.x(), expected.x(), 2) && near(f.y(), expected.y(), 2) &&
                   near(f.width(), expected.width(), tolerance) && near(f.height(), expected.height(), tolerance);
        }, 5000);
    }

    ScopedLanguage english{"en"};
    FakeDefaults defaults;
    XcbWindowServer server;
    QtScreens screens;
    XcbHotKeys hotKeys;
    HotKeyManager hotKeyManager{&hotKeys};
    XInputPointerWatch pointer;
    QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

TEST_F(WindowManagerOnDisplay, ControlAltLeftPutsTheActiveTerminalInTheLeftHalf) {
    auto manager = makeManager();
    const quint64 one = (*terminals)[0].window;
    const QRect area = visible();
    xdotool("key ctrl+alt+Left");
    const QRect half(area.x(), area.y(), area.width() / 2, area.height());
    ASSERT_TRUE(settlesAt(one, half)) << frameOf(one).x() << "," << frameOf(one).width();
    const std::optional<QRect> reported = wmctrlGeometry(one);
    ASSERT_TRUE(reported);
    // wmctrl reports the client inside its decorations.
    EXPECT_LE(reported->x(), area.x() + 10);
    EXPECT_TRUE(near(reported->x() + reported->width(), area.x() + area.width() / 2, 20)) << reported->width();
    EXPECT_FALSE(manager->lastError());
    EXPECT_EQ(frameOf((*terminals)[1].window).x() > 100, true) << "the other terminal stayed";
}

TEST_F(WindowManagerOnDisplay, SharedShortcutCyclesAndControlAltFGivesSixteenByNine) {
    auto manager = makeManager();
    QList<WindowZone> zones = WindowZone::defaults();
    zones[10].shortcut = VaneShortcut{123, 0x1800};
    manager->setZones(zones);
    const quint64 one = (*terminals)[0].window;
    const QRect area = visible();
    xdotool("key ctrl+alt+Left");
    ASSERT_TRUE(settlesAt(one, QRect(area.x(), area.y(), area.width() / 2, area.height())));
    xdotool("key ctrl+alt+Left");
    EXPECT_TRUE(settlesAt(one, QRect(area.x(), area.y(), area.width() * 2 / 3, area.height())))
        << frameOf(one).width();

    xdotool("key ctrl+alt+f");
    EXPECT_TRUE(waitUntil([&] {
        const QRect f = frameOf(one);
        return f.height() > 0 && near(f.width() * 9, f.height() * 16, 16 * 20);
    }, 5000)) << frameOf(one).width() << "x" << frameOf(one).height();
    EXPECT_TRUE(area.contains(frameOf(one)));
}

TEST_F(WindowManagerOnDisplay, CombinationsAnotherClientHoldsAreReportedBusy) {
    // Openbox's own desktop switching holds Ctrl+Alt+Left, Right, Up and Down: every one the
    // zones use is reported, in label order, and no action's failure is made of them.
    ASSERT_TRUE(openboxHoldsArrows(true));
    auto manager = makeManager();
    const auto texts = [&manager] {
        QStringList all;
        for (const BusyShortcut& busy : manager->busyShortcuts()) all << busy.text;
        return all;
    };
    EXPECT_EQ(texts(), (QStringList{
                           QString::fromUtf8("Shortcut Ctrl+Alt+← is busy or unavailable. Change it in the zone editor."),
                           QString::fromUtf8("Shortcut Ctrl+Alt+↑ is busy or unavailable. Change it in the zone editor."),
                           QString::fromUtf8("Shortcut Ctrl+Alt+→ is busy or unavailable. Change it in the zone editor."),
                       }));
    EXPECT_FALSE(manager->lastError());
    EXPECT_FALSE(manager->registeredIDs().contains(105));
    EXPECT_FALSE(manager->registeredIDs().contains(106));
    EXPECT_FALSE(manager->registeredIDs().contains(107));
    EXPECT_TRUE(manager->registeredIDs().contains(90));
    for (quint32 id : manager->registeredIDs()) hotKeyManager.unregister(id);
    manager.reset();

    ASSERT_TRUE(openboxHoldsArrows(false));
    XcbHotKeys other;  // a connection of its own: another client to the server
    HotKeyManager otherManager{&other};
    ASSERT_EQ(otherManager.registerShortcut(7, VaneShortcut{3, 0x1800}, [] {}), 0);
    english.defaults.setString(LocalizationManager::kLanguageKey, "pl");
    LocalizationManager::resetShared();
    manager = makeManager();
    EXPECT_EQ(texts(), QStringList{QString::fromUtf8("Skrót Ctrl+Alt+F jest zajęty.")});
    ASSERT_EQ(manager->busyShortcuts().size(), 1);
    EXPECT_TRUE(manager->busyShortcuts()[0].widescreen);
    EXPECT_EQ(manager->registeredIDs().size(), 8);
    EXPECT_FALSE(manager->registeredIDs().contains(90));
}

class DragOnDisplay : public WindowManagerOnDisplay {
protected:
    // Drags the window's title bar to `to` in small steps, the modifiers pressed once the move has
    // begun (openbox starts a title-bar move only without modifiers); `during` runs before the release.
    void dragTitleBar(quint64 window, QPoint to, const QString& modifiers, const std::function<void()>& during = {}) {
        const QRect f = frameOf(window);
        const QPoint grip(f.x() + f.width() / 2, f.y() + 8);
        xdotool(QString("mousemove %1 %2").arg(grip.x()).arg(grip.y()));
        xdotool("mousedown 1");
        waitUntil([] { return false; }, 100);
        for (int step = 1; step <= 10; ++step) {
            const QPoint p = grip + (to - grip) * step / 10;
            xdotool(QString("mousemove %1 %2").arg(p.x()).arg(p.y()));
            waitUntil([] { return false; }, 70);
            if (step == 2 && !modifiers.isEmpty()) xdotool("keydown " + modifiers);
        }
        waitUntil([] { return false; }, 200);
        if (during) during();
        xdotool("mouseup 1");
        // The release is read from this process's event loop, with the modifiers held then.
        waitUntil([] { return false; }, 300);
        if (!modifiers.isEmpty()) xdotool("keyup " + modifiers);
        waitUntil([] { return false; }, 300);
    }
    // The preview is listed once made; shown means mapped.
    bool previewShown() {
        for (const QString& line : runCommand("xwininfo", {"-root", "-tree"}).split('\n'))
            if (line.contains("Tolvane snap preview"))
                return runCommand("xwininfo", {"-id", line.trimmed().section(' ', 0, 0)}).contains("IsViewable");
        return false;
    }
    void reset(quint64 window) {
        server.setFrame(window, QRect(300, 200, 500, 350));
        waitUntil([&] { return frameOf(window).x() == 300; }, 3000);
    }
};

TEST_F(DragOnDisplay, DraggingToTheLeftEdgePreviewsAndSnaps) {
    auto manager = makeManager();
    ASSERT_TRUE(pointer.isRunning());
    const quint64 one = (*terminals)[0].window;
    reset(one);
    const QRect area = visible();
    bool shownMidDrag = false;
    dragTitleBar(one, QPoint(area.x() + 2, area.y() + area.height() / 2), {}, [&] {
        shownMidDrag = waitUntil([&] { return previewShown(); }, 3000);
    });
    EXPECT_TRUE(shownMidDrag);
    EXPECT_TRUE(settlesAt(one, QRect(area.x(), area.y(), area.width() / 2, area.height())))
        << frameOf(one).x() << "," << frameOf(one).width();
    EXPECT_TRUE(waitUntil([&] { return !previewShown(); }, 3000));
}

TEST_F(DragOnDisplay, WithShiftHeldNothingSnaps) {
    auto manager = makeManager();
    const quint64 one = (*terminals)[0].window;
    reset(one);
    const QRect area = visible();
    dragTitleBar(one, QPoint(area.x() + 2, area.y() + area.height() / 2), "shift");
    waitUntil([] { return false; }, 300);
    EXPECT_LT(frameOf(one).x(), 100) << "the window moved with the pointer";
    EXPECT_FALSE(near(frameOf(one).width(), area.width() / 2, 20) && frameOf(one).x() == area.x())
        << frameOf(one).x() << "," << frameOf(one).width();
}

TEST_F(DragOnDisplay, SuperTargetsTheFreeSpaceBesideTheOtherWindow) {
    auto manager = makeManager();
    const quint64 one = (*terminals)[0].window;
    const quint64 two = (*terminals)[1].window;
    const QRect area = visible();
    server.setFrame(two, QRect(area.x(), area.y(), area.width() / 2, area.height()));
    ASSERT_TRUE(settlesAt(two, QRect(area.x(), area.y(), area.width() / 2, area.height())));
    focus(one);
    reset(one);
    dragTitleBar(one, QPoint(area.x() + area.width() * 3 / 4, area.y() + area.height() / 2), "super");
    EXPECT_TRUE(settlesAt(one, QRect(frameOf(two).x() + frameOf(two).width(), area.y(),
                                     area.x() + area.width() - (frameOf(two).x() + frameOf(two).width()),
                                     area.height())))
        << frameOf(one).x() << "," << frameOf(one).width();
}

}  // namespace
