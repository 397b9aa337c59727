// tolvane-test: display
// tolvane-test: managers xfwm4 mutter metacity
// A window moved with the program's real zone shortcut leaves the keyboard as it was: the window
// manager's Alt+Tab, pressed as the user does with xdotool, still switches windows, and then
// another client's Alt shortcut (tests/fixtures/windows/alt-key-target.py) and the program's own
// Alt+V act. xfwm4 once kept its keyboard grab after such a move, and every Alt key went nowhere.
#include "support/LayoutServicesOnDisplay.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
namespace afterzone {

void pressKeys(const QString& line) { runTool("xdotool", line.split(' ', Qt::SkipEmptyParts)); }

quint64 activeWindow() { return runTool("xdotool", {"getactivewindow"}).trimmed().toULongLong(); }

// The managed window of that title, once the manager lists it.
quint64 windowNamed(const QString& title) {
    for (const QString& line : runTool("wmctrl", {"-l"}).split('\n')) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() >= 4 && f.mid(3).join(' ') == title) return f[0].toULongLong(nullptr, 16);
    }
    return 0;
}

// Override-redirect windows shown now: a window manager's Alt+Tab list is one.
QSet<quint32> shownUnmanagedWindows() {
    QSet<quint32> shown;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return shown;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i)
            if (auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr)) {
                if (a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) shown.insert(children[i]);
                std::free(a);
            }
        std::free(tree);
    }
    xcb_disconnect(c);
    return shown;
}

QPoint pointerNow() {
    const QString shell = runTool("xdotool", {"getmouselocation", "--shell"});
    const auto field = [&shell](const char* name) {
        return QRegularExpression(QString("(?m)^%1=(-?\\d+)$").arg(name)).match(shell).captured(1).toInt();
    };
    return QPoint(field("X"), field("Y"));
}

// How many windows a manager's Alt+Tab list shows at once.
int listWindows() { return perTestWindowManager<int>({{"xfwm4", 2}}, 1); }

}  // namespace afterzone

class AltKeysAfterZoneMove : public ::testing::Test, protected LayoutServicesOnDisplay {
protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        target.start("python3", {fixturePath("windows/alt-key-target.py"), logPath(), "tolvane-alt-target"});
        ASSERT_TRUE(
            waitUntil([&] { return (targetWindow = afterzone::windowNamed("tolvane-alt-target")) != 0; }, 10000));
        terminal.start("xterm", {"-T", "tolvane-zone-xterm", "-geometry", "80x24+500+250", "-e", "sleep", "600"});
        ASSERT_TRUE(
            waitUntil([&] { return (terminalWindow = afterzone::windowNamed("tolvane-zone-xterm")) != 0; }, 10000));
        // The terminal in front, the target next in the manager's focus order: Alt+Tab goes to it.
        for (quint64 window : {targetWindow, terminalWindow}) {
            runTool("xdotool", {"windowactivate", "--sync", QString::number(window)});
            ASSERT_TRUE(waitUntil([&] { return afterzone::activeWindow() == window; }, 5000)) << "window " << window;
        }
        ASSERT_TRUE(waitUntil([&] { return targetSaid("focus"); }, 5000));
    }

    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        for (QProcess* p : {&target, &terminal}) {
            p->kill();
            p->waitForFinished(scaledWaitMs(5000));
        }
    }

    QString logPath() const { return logDir.filePath("keys.log"); }
    bool targetSaid(const QByteArray& line) const {
        QFile log(logPath());
        return log.open(QIODevice::ReadOnly) && log.readAll().split('\n').contains(line);
    }

    QTemporaryDir logDir;
    QProcess target, terminal;
    quint64 targetWindow = 0, terminalWindow = 0;
    ScopedLanguage english{"en"};
};

TEST_F(AltKeysAfterZoneMove, AltTabSwitchesAndAltShortcutsActAfterAZoneShortcut) {
    // Each zone key the program offers, pressed with the pointer resting on the terminal near the
    // middle of the screen, where the managers show their Alt+Tab list: the zone takes the window
    // from under the pointer, which would rest on the bare desktop.
    const struct {
        const char* keys;
        double x, y;     // the zone's corner, in parts of the usable area
        QPoint pointer;  // from the middle of the screen
    } cases[] = {
        {"ctrl+alt+u", 0, 0, QPoint(60, -50)},
        {"ctrl+alt+k", 0.5, 0.5, QPoint(-40, -30)},
    };
    auto manager = makeManager();
    int altV = 0;
    ASSERT_EQ(hotKeyManager.registerShortcut(HotKeyIds::ClipboardPanel, VaneShortcut{9, 0x0800}, [&] { ++altV; }), 0);
    const QRect area = screens.areas().first().visible;
    const QPoint middle = screens.areas().first().frame.center();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The terminal in front again, for each case.
        runTool("xdotool", {"windowactivate", "--sync", QString::number(terminalWindow)});
        ASSERT_TRUE(waitUntil([&] { return afterzone::activeWindow() == terminalWindow; }, 5000));
        const QPoint resting = middle + c.pointer;
        ASSERT_TRUE(server.frame(terminalWindow).value_or(QRect()).contains(resting));
        runTool("xdotool", {"mousemove", QString::number(resting.x()), QString::number(resting.y())});
        afterzone::pressKeys(QString("key %1").arg(c.keys));
        const QPoint corner(area.x() + qRound(c.x * area.width()), area.y() + qRound(c.y * area.height()));
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<QRect> frame = server.frame(terminalWindow);
                return frame && (frame->topLeft() - corner).manhattanLength() <= 24 &&
                       frame->width() <= area.width() / 2 + 2;
            },
            10000))
            << "the zone key did not move the terminal";
        // The move has ended: nothing of it is still under way.
        QThreadPool::globalInstance()->waitForDone();

        // Alt+Tab as the user presses it: Alt held a second, and at least until the manager shows
        // its list (xfwm4 a frame around the window chosen first, then the list) or has switched.
        const QSet<quint32> before = afterzone::shownUnmanagedWindows();
        afterzone::pressKeys("keydown alt");
        QElapsedTimer held;
        held.start();
        afterzone::pressKeys("key Tab");
        const bool listed = waitUntil(
            [&] {
                return (afterzone::shownUnmanagedWindows() - before).size() >= afterzone::listWindows() ||
                       afterzone::activeWindow() != terminalWindow;
            },
            5000);
        while (held.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1000 - int(held.elapsed()));
        afterzone::pressKeys("keyup alt");
        ASSERT_TRUE(listed) << "the manager showed no Alt+Tab list; windows shown: "
                            << (afterzone::shownUnmanagedWindows() - before).size();
        EXPECT_TRUE(waitUntil([&] { return afterzone::activeWindow() == targetWindow; }, 5000))
            << "Alt+Tab did not switch to the other window; active: " << afterzone::activeWindow();

        QFile::remove(logPath());
        afterzone::pressKeys("key alt+q");
        EXPECT_TRUE(waitUntil([&] { return targetSaid("alt+q"); }, 5000))
            << "the other client's Alt+Q did not reach it";
        const int altVBefore = altV;
        afterzone::pressKeys("key alt+v");
        EXPECT_TRUE(waitUntil([&] { return altV > altVBefore; }, 5000)) << "the program's Alt+V did not act";
        if (HasFailure()) return;
    }
}

TEST_F(AltKeysAfterZoneMove, OnlyAPointerTheMoveLeavesOnTheBareDesktopGoesAlongWithTheWindow) {
    // In turn, as the terminal goes from zone to zone: where the pointer rests when the zone key is
    // pressed, and whether the move takes it along. The client's window lies in the lower right.
    const struct {
        const char* keys;
        const char* restsOn;
        bool along;
    } cases[] = {
        {"ctrl+alt+u", "the terminal, its place left bare", true},
        {"ctrl+alt+k", "the other client's window", false},
        {"ctrl+alt+u", "the terminal, its place left over the other client's window", false},
    };
    // mutter keeps a window of its own under the whole desktop (its guard window): nothing there
    // is bare root window, so the pointer stays.
    const bool bareDesktop = perTestWindowManager<bool>({{"mutter", false}}, true);
    auto manager = makeManager();
    const QRect client = server.frame(targetWindow).value_or(QRect());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " resting on " + c.restsOn);
        runTool("xdotool", {"windowactivate", "--sync", QString::number(terminalWindow)});
        ASSERT_TRUE(waitUntil([&] { return afterzone::activeWindow() == terminalWindow; }, 5000));
        const QRect from = server.frame(terminalWindow).value_or(QRect());
        // A place on the terminal outside the other client's window, or inside it.
        const QPoint resting = c.along ? from.center() : client.center();
        ASSERT_EQ(from.contains(resting), QByteArray(c.restsOn).startsWith("the terminal"));
        runTool("xdotool", {"mousemove", QString::number(resting.x()), QString::number(resting.y())});
        ASSERT_TRUE(waitUntil([&] { return afterzone::pointerNow() == resting; }, 5000));
        afterzone::pressKeys(QString("key %1").arg(c.keys));
        ASSERT_TRUE(waitUntil([&] { return server.frame(terminalWindow).value_or(from) != from; }, 10000))
            << "the zone key did not move the terminal";
        QThreadPool::globalInstance()->waitForDone();
        const QRect to = server.frame(terminalWindow).value_or(QRect());
        const QPoint expected = c.along && bareDesktop
                                    ? QPoint(to.x() + (resting.x() - from.x()) * to.width() / from.width(),
                                             to.y() + (resting.y() - from.y()) * to.height() / from.height())
                                    : resting;
        const QPoint now = afterzone::pointerNow();
        EXPECT_LE((now - expected).manhattanLength(), 2) << now.x() << "," << now.y();
    }
}

}  // namespace
