// tolvane-test: display
// Keyboard-cleaning mode on a real X server: typing into another client and the program's own
// shortcuts are blocked until Escape, and a keyboard held by another client ends the mode.
#include "core/HotKeyManager.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyboardGrab.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"
#include "system/cleaning/views/CleaningWindows.h"
#include "system/cleaning/LiveKeyboardCleanManager.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another client of the display that can try to take the keyboard itself.
class OtherClient {
public:
    OtherClient() {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    quint8 grabKeyboard() {
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const quint8 status = reply ? reply->status : 0xff;
        free(reply);
        return status;
    }
    void ungrabKeyboard() {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    // True while some other client holds the keyboard (our own try is let go at once).
    bool keyboardHeldElsewhere() {
        const quint8 status = grabKeyboard();
        if (status == XCB_GRAB_STATUS_SUCCESS) ungrabKeyboard();
        return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

class CleaningOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        hotKeys = std::make_unique<HotKeyManager>(&xcbHotKeys);
        LiveKeyboardCleanManager::Services services;
        services.grab = &grab;
        services.hotKeys = hotKeys.get();
        auto windows = std::make_unique<CleaningWindows>();
        covers = windows.get();
        services.covers = std::move(windows);
        manager = std::make_unique<LiveKeyboardCleanManager>(std::move(services));
    }
    void TearDown() override {
        manager->endCleaningMode();
        if (xterm.state() != QProcess::NotRunning) {
            xterm.kill();
            xterm.waitForFinished(scaledWaitMs(5000));
        }
    }
    // An xterm running `cat > file`, in front with the keyboard focus.
    void startTypingTarget() {
        const QString title = QStringLiteral("cleaning-target-%1").arg(QCoreApplication::applicationPid());
        xterm.start("/usr/bin/xterm", {"-title", title, "-e", "/bin/sh", "-c", "cat > " + file});
        ASSERT_TRUE(waitUntil([&] {
            window = runTool("/usr/bin/xdotool", {"search", "--name", title}).trimmed();
            return !window.isEmpty();
        }, 10000));
        runTool("/usr/bin/xdotool", {"windowactivate", "--sync", window});
        typeLine("before");
        ASSERT_TRUE(waitUntil([&] { return contents(file) == "before\n"; }, 10000)) << contents(file).constData();
    }
    // The client window holding the keyboard focus, as xdotool names windows.
    static QString focusedWindow() { return runTool("/usr/bin/xdotool", {"getwindowfocus"}).trimmed(); }
    static void typeLine(const QString& text) {
        runTool("/usr/bin/xdotool", {"type", "--delay", "5", text});
        runTool("/usr/bin/xdotool", {"key", "Return"});
    }
    void startAndWaitForGrab() {
        manager->startCleaningMode();
        ASSERT_TRUE(waitUntil([&] { return other.keyboardHeldElsewhere(); }, 5000));
        ASSERT_TRUE(manager->isCleaningModeActive());
    }

    QTemporaryDir dir;
    QString file = dir.filePath("typed.txt");
    QString window;  // the xterm's
    QProcess xterm;
    XcbHotKeys xcbHotKeys;
    XcbKeyboardGrab grab;
    OtherClient other;
    std::unique_ptr<HotKeyManager> hotKeys;
    CleaningWindows* covers = nullptr;
    std::unique_ptr<LiveKeyboardCleanManager> manager;
};

TEST_F(CleaningOnX11, TypingReachesNothingAndShortcutsDoNothingUntilEscape) {
    ASSERT_NO_FATAL_FAILURE(startTypingTarget());
    int runs = 0;
    // Alt+F, as the X backend grabs it: Alt+f.
    ASSERT_EQ(hotKeys->registerShortcut(HotKeyIds::WindowSixteenByNine, VaneShortcut{3, 0x800}, [&runs] { ++runs; }),
              0);
    runTool("/usr/bin/xdotool", {"key", "alt+f"});
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 5000)) << "the shortcut works before the mode";

    ASSERT_NO_FATAL_FAILURE(startAndWaitForGrab());
    // Every screen is covered by a window over its whole frame.
    const QList<CleaningWindow*> windows = covers->windows();
    ASSERT_EQ(windows.size(), QGuiApplication::screens().size());
    for (int i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i]->geometry(), QGuiApplication::screens()[i]->geometry());
        EXPECT_TRUE(windows[i]->isVisible());
    }

    typeLine("secret");
    runTool("/usr/bin/xdotool", {"key", "alt+f"});
    runTool("/usr/bin/xdotool", {"key", "ctrl+c"});
    runTool("/usr/bin/xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return !manager->isCleaningModeActive(); }, 5000)) << "Escape ends the mode";
    EXPECT_TRUE(covers->windows().isEmpty());
    EXPECT_FALSE(hotKeys->suspended());
    EXPECT_FALSE(other.keyboardHeldElsewhere()) << "the keyboard is let go";

    // The covers took the keyboard focus; the window manager hands it back to the window in front
    // once they are gone, on its own time. Keys sent after that arrive after anything that got
    // through during the mode.
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == window; }, 10000)) << "the xterm gets the focus back";
    typeLine("after");
    ASSERT_TRUE(waitUntil([&] { return contents(file).endsWith("after\n"); }, 10000)) << contents(file).constData();
    EXPECT_EQ(contents(file), "before\nafter\n");
    runTool("/usr/bin/xdotool", {"key", "alt+f"});
    ASSERT_TRUE(waitUntil([&] { return runs >= 2; }, 5000)) << "the shortcut works again";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "the press during the mode ran nothing";
}

TEST_F(CleaningOnX11, AKeyboardHeldByAnotherClientEndsTheModeWithAMessage) {
    ASSERT_EQ(other.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    manager->startCleaningMode();
    ASSERT_TRUE(waitUntil([&] { return !manager->isCleaningModeActive(); }, 10000));
    EXPECT_FALSE(manager->lastError().isEmpty());
    EXPECT_TRUE(covers->windows().isEmpty());
    EXPECT_FALSE(hotKeys->suspended());
    other.ungrabKeyboard();

    // Once the keyboard is free the mode starts normally.
    ASSERT_NO_FATAL_FAILURE(startAndWaitForGrab());
    EXPECT_TRUE(manager->lastError().isEmpty());
}

TEST_F(CleaningOnX11, AKeyboardLetGoWithinTheRetriesIsStillTaken) {
    ASSERT_EQ(other.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    manager->startCleaningMode();
    // A menu closing lets go of the keyboard a moment later.
    other.ungrabKeyboard();
    ASSERT_TRUE(waitUntil([&] { return other.keyboardHeldElsewhere(); }, 5000));
    EXPECT_TRUE(manager->isCleaningModeActive());
}

}  // namespace
