// tolvane-test: display
// Quit protection on a real X display: a small Tk client (tests/fixtures/quit/key-target.py) logs
// the keys it receives and exits on Ctrl+Q; an xterm running `cat > file` stands for an
// unprotected application; xdotool types as the user would.
#include "platform/linux/XcbQuitKeys.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "quit/LiveQuitProtectionManager.h"
#include "quit/LiveQuitProtectionPreferences.h"
#include "quit/QuitCapsule.h"
#include "support/FakeDefaults.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>

namespace {

const QString kTargetId = QStringLiteral("org.example.QuitTarget");

struct RecordingCapsule : QuitCapsule {
    void show(const QString& title, const QString&, const std::optional<QDateTime>&) override { shown << title; }
    void hide() override { ++hidden; }
    QStringList shown;
    int hidden = 0;
};

bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }

QString readActiveWindowClass() {
    QProcess p;
    p.start("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    p.waitForFinished(scaledWaitMs(3000));
    const QString id = QString::fromUtf8(p.readAllStandardOutput()).section('#', 1).trimmed();
    if (id.isEmpty() || id == "0x0") return {};
    p.start("xprop", {"-id", id, "WM_CLASS"});
    p.waitForFinished(scaledWaitMs(3000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Writes the root's _NET_ACTIVE_WINDOW as a window manager does, here with the value it already has.
bool rewriteActiveWindow() {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    if (!c) return false;
    const xcb_atom_t active = XcbSupport::intern(c, "_NET_ACTIVE_WINDOW");
    XcbSupport::Reply<xcb_get_property_reply_t> now(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr));
    const bool ok = now && xcb_get_property_value_length(now.get()) == 4;
    if (ok)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1,
                            xcb_get_property_value(now.get()));
    XcbSupport::Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return ok;
}

// Another process runs the interceptor when this test binary is started again with this variable:
// that one can be stopped with SIGSTOP while the test types.
constexpr char kHolderVariable[] = "TOLVANE_QUIT_KEYS_HOLDER";

class QuitProtectionOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet(kHolderVariable)) GTEST_SKIP() << "runs as the interceptor of another test";
        // The desktop entry that names the client, found through its window class.
        const QString apps = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications");
        QDir().mkpath(apps);
        QFile entry(apps + "/" + kTargetId + ".desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Quit Target\nExec=key-target\nStartupWMClass=Quittarget\n");
        entry.close();
        directory = std::make_unique<XdgApplicationDirectory>();
        keys = std::make_unique<XcbQuitKeys>(directory.get());
        auto recording = std::make_unique<RecordingCapsule>();
        capsule = recording.get();
        prefs.setTargetIds({kTargetId});
        prefs.setHoldDurationMs(400);
        manager = std::make_unique<LiveQuitProtectionManager>(prefs, keys.get(), std::move(recording));
        manager->syncState();
        ASSERT_TRUE(manager->isRunning());
    }
    void TearDown() override {
        if (manager) manager->stop();
        if (terminal.state() != QProcess::NotRunning) {
            terminal.kill();
            terminal.waitForFinished(scaledWaitMs(30000));
        }
        if (target.state() != QProcess::NotRunning) {
            target.kill();
            target.waitForFinished(scaledWaitMs(30000));
        }
    }

    void startTarget() {
        log = QDir(qEnvironmentVariable("TOLVANE_TEST_ROOT")).filePath("keys.log");
        QFile::remove(log);
        target.start("python3", {fixturePath("quit/key-target.py"), log});
        ASSERT_TRUE(target.waitForStarted(scaledWaitMs(5000)));
        // Generous: a Tk client starts slowly on a loaded machine; the keys wait for it.
        ASSERT_TRUE(waitUntil([&] { return lines().contains("ready"); }, 30000));
        ASSERT_TRUE(waitUntil([] { return readActiveWindowClass().contains("Quittarget"); }, 10000))
            << "the client never became the active window";
    }
    QStringList lines() const {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Waits on other processes are long enough for a loaded machine; they end as soon as the
    // thing waited for happens.
    bool exited() { return waitUntil([&] { return target.state() == QProcess::NotRunning; }, 15000); }
    // Typing a plain key and seeing it arrive shows that everything typed before was delivered.
    void flushWithX() { ASSERT_TRUE(xdotool({"key", "x"})); ASSERT_TRUE(waitUntil([&] { return lines().contains("x"); }, 15000)); }

    // An xterm in front that writes what it is typed to a file (Ctrl+Q is the terminal's own
    // flow control and never reaches the file).
    void startTerminal() {
        typed = QDir(qEnvironmentVariable("TOLVANE_TEST_ROOT")).filePath("typed.txt");
        QFile::remove(typed);
        terminal.start("xterm", {"-e", "sh", "-c", "cat > \"$0\"", typed});
        ASSERT_TRUE(terminal.waitForStarted(scaledWaitMs(5000)));
        ASSERT_TRUE(waitUntil([] { return readActiveWindowClass().contains("XTerm"); }, 15000))
            << "the terminal never became the active window";
    }
    QString typedText() const {
        QFile f(typed);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Holds Ctrl+Q well past the key-repeat delay, then types a line.
    static void holdTheShortcutThenType() {
        ASSERT_TRUE(xdotool({"keydown", "ctrl+q"}));
        QThread::msleep(1500);  // the user's hold, not a wait for the program
        ASSERT_TRUE(xdotool({"keyup", "q", "keyup", "ctrl"}));
        ASSERT_TRUE(xdotool({"type", "after"}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
    }

    FakeDefaults defaults;
    LiveQuitProtectionPreferences prefs{&defaults};
    std::unique_ptr<XdgApplicationDirectory> directory;
    std::unique_ptr<XcbQuitKeys> keys;
    RecordingCapsule* capsule = nullptr;
    std::unique_ptr<LiveQuitProtectionManager> manager;
    QProcess target;
    QString log;
    QProcess terminal;
    QString typed;
};

TEST_F(QuitProtectionOnDisplay, HoldingTheShortcutQuitsTheProtectedClient) {
    ASSERT_NO_FATAL_FAILURE(startTarget());
    ASSERT_TRUE(xdotool({"keydown", "ctrl+q"}));
    EXPECT_TRUE(exited());
    xdotool({"keyup", "ctrl+q"});
    EXPECT_EQ(lines().last(), "ctrl+q");
    EXPECT_TRUE(waitUntil([&] { return !capsule->shown.isEmpty(); })) << "the hold never started";
    EXPECT_TRUE(waitUntil([&] { return capsule->hidden > 0; }));
}

TEST_F(QuitProtectionOnDisplay, TheSameWindowWrittenAgainAsActiveKeepsTheHold) {
    prefs.setHoldDurationMs(3000);
    ASSERT_NO_FATAL_FAILURE(startTarget());
    ASSERT_TRUE(xdotool({"keydown", "ctrl+q"}));
    ASSERT_TRUE(waitUntil([&] { return !capsule->shown.isEmpty(); }));
    ASSERT_TRUE(rewriteActiveWindow());
    EXPECT_TRUE(exited());
    xdotool({"keyup", "ctrl+q"});
    EXPECT_EQ(lines().last(), "ctrl+q");
}

TEST_F(QuitProtectionOnDisplay, AShortPressNeverReachesTheProtectedClient) {
    ASSERT_NO_FATAL_FAILURE(startTarget());
    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    flushWithX();
    EXPECT_EQ(target.state(), QProcess::Running);
    EXPECT_FALSE(lines().contains("ctrl+q"));
    EXPECT_FALSE(lines().contains("q"));
}

TEST_F(QuitProtectionOnDisplay, ASecondPressWithinTheWindowQuitsInDoublePressMode) {
    prefs.setMode(QuitProtectionMode::doublePress);
    prefs.setDoublePressIntervalMs(3000);
    ASSERT_NO_FATAL_FAILURE(startTarget());
    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    ASSERT_TRUE(waitUntil([&] { return !capsule->shown.isEmpty(); }));
    EXPECT_EQ(target.state(), QProcess::Running);
    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    EXPECT_TRUE(exited());
    EXPECT_EQ(lines().last(), "ctrl+q");
}

TEST_F(QuitProtectionOnDisplay, EscapeDuringAHoldCancelsAndNeverReachesTheClient) {
    prefs.setHoldDurationMs(60000);
    ASSERT_NO_FATAL_FAILURE(startTarget());
    ASSERT_TRUE(xdotool({"keydown", "ctrl+q"}));
    ASSERT_TRUE(waitUntil([&] { return !capsule->shown.isEmpty(); }));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitUntil([&] { return capsule->hidden > 0; }));
    ASSERT_TRUE(xdotool({"keyup", "ctrl+q"}));
    flushWithX();
    EXPECT_EQ(target.state(), QProcess::Running);
    EXPECT_FALSE(lines().contains("Escape"));
    EXPECT_FALSE(lines().contains("ctrl+q"));
}

TEST_F(QuitProtectionOnDisplay, AnUnprotectedClientGetsTheShortcutAtOnceEvenWhileTheMainThreadIsBlocked) {
    prefs.setTargetIds({});
    ASSERT_NO_FATAL_FAILURE(startTarget());
    ASSERT_TRUE(QProcess::startDetached("xdotool", {"key", "ctrl+q"}));
    // The interceptor decides on its own thread: the main thread stays blocked, running no event
    // loop, until the key has arrived (at least 2 s).
    QElapsedTimer blocked;
    blocked.start();
    bool arrived = false;
    const int arrivalMs = scaledWaitMs(15000);
    while (blocked.elapsed() < 2000 || (!arrived && blocked.elapsed() < arrivalMs)) {
        QThread::msleep(50);
        arrived = arrived || lines().contains("ctrl+q");
    }
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(exited());
}

}  // namespace

namespace {

TEST_F(QuitProtectionOnDisplay, HoldingTheShortcutInAnUnprotectedWindowLeavesTheKeyboardAlone) {
    // The protected client comes first and gives way to the terminal: its grab goes with it.
    ASSERT_NO_FATAL_FAILURE(startTarget());
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    ASSERT_NO_FATAL_FAILURE(holdTheShortcutThenType());
    EXPECT_TRUE(waitUntil([&] { return typedText() == "after\n"; }, 15000)) << typedText().toStdString();
    EXPECT_EQ(target.state(), QProcess::Running);
}

// The interceptor of the test below, in a process of its own.
TEST(QuitKeysChild, InterceptsUntilKilled) {
    if (!qEnvironmentVariableIsSet(kHolderVariable)) GTEST_SKIP() << "started by another test only";
    XdgApplicationDirectory directory;
    XcbQuitKeys keys(&directory);
    FakeDefaults defaults;
    LiveQuitProtectionPreferences prefs(&defaults);
    prefs.setTargetIds({kTargetId});
    LiveQuitProtectionManager manager(prefs, &keys, nullptr);
    manager.syncState();
    ASSERT_TRUE(manager.isRunning());
    fputs("holding\n", stdout);
    fflush(stdout);
    for (;;) QThread::sleep(60);
}

TEST_F(QuitProtectionOnDisplay, AStoppedInterceptorNeverHoldsTheKeyboard) {
    manager->stop();
    manager.reset();
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kHolderVariable, "1");
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=QuitKeysChild.*"});
    ASSERT_TRUE(holder.waitForStarted(scaledWaitMs(5000)));
    QString seen;
    ASSERT_TRUE(waitUntil([&] {
        seen += QString::fromUtf8(holder.readAllStandardOutput());
        return seen.contains("holding\n") || holder.state() != QProcess::Running;
    }, 15000));
    ASSERT_TRUE(seen.contains("holding\n")) << seen.toStdString();
    ASSERT_EQ(::kill(pid_t(holder.processId()), SIGSTOP), 0);
    ASSERT_NO_FATAL_FAILURE(holdTheShortcutThenType());
    EXPECT_TRUE(waitUntil([&] { return typedText() == "after\n"; }, 15000)) << typedText().toStdString();
    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished(scaledWaitMs(30000));
}

}  // namespace
