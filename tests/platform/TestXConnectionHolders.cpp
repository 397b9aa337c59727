// tolvane-test: display
// The process that holds a selection owner's X connection after the one that made it has gone.
#include "platform/linux/XConnectionHolders.h"
#include "platform/linux/XcbSupport.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>
#include <xcb/xcb.h>

namespace {

using XcbSupport::Reply;

// A program that runs a copy tool to its end the way an application does (waiting for it), then
// stays until its input closes. `leads`: in a session of its own, as a launched application is;
// `named`: named as a GLib launcher names what it starts.
struct ToolRunner {
    QProcess process;
    bool start(const QStringList& tool, bool leads, bool named) {
        QString script = "import os, subprocess, sys\n";
        if (leads) script += "os.setsid()\n";
        if (named) script += "os.environ['GIO_LAUNCHED_DESKTOP_FILE_PID'] = str(os.getpid())\n";
        script += "subprocess.run(sys.argv[1:], input=b'secret', stdout=subprocess.DEVNULL, "
                  "stderr=subprocess.DEVNULL)\nprint('copied', flush=True)\nsys.stdin.read()\n";
        process.start("/usr/bin/python3", QStringList{"-c", script} + tool);
        return waitUntil([&] { return process.canReadLine(); }, 30000) && process.readLine().trimmed() == "copied";
    }
    ~ToolRunner() {
        process.closeWriteChannel();
        if (!process.waitForFinished(scaledWaitMs(3000))) process.kill();
        process.waitForFinished(scaledWaitMs(3000));
    }
};

struct HolderDisplay {
    xcb_connection_t* c = XcbSupport::connect(nullptr);
    ~HolderDisplay() {
        if (c) xcb_disconnect(c);
    }
    xcb_window_t owner() const {
        const xcb_atom_t clipboard = XcbSupport::intern(c, "CLIPBOARD");
        Reply<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
        return r ? r->owner : 0;
    }
};

QByteArray commandOf(qint32 pid) {
    QFile comm(QString("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

bool alive(qint32 pid) { return pid > 0 && ::kill(pid, 0) == 0; }

}  // namespace

TEST(XConnectionHolders, DisplaySocketNames) {
    const QList<QByteArray> local{"/tmp/.X11-unix/X7", "@/tmp/.X11-unix/X7"};
    EXPECT_EQ(XConnectionHolders::serverSocketNames(":7"), local);
    EXPECT_EQ(XConnectionHolders::serverSocketNames(":7.1"), local);
    EXPECT_EQ(XConnectionHolders::serverSocketNames("unix:7"), local);
    // Over TCP, or no display at all: no local socket to follow.
    for (const char* display : {"localhost:10.0", "host:7", "", ":", ":x", "7", ":-1"})
        EXPECT_TRUE(XConnectionHolders::serverSocketNames(display).isEmpty()) << display;
}

TEST(XConnectionHolders, PicksTheConnectionHeldNextAfterTheGoneProcess) {
    using XConnectionHolders::pick;
    // A lone inherited connection is the one, whatever its pids.
    EXPECT_EQ(pick({{11, {90}}}, 500), QList<qint32>{90});
    // An older tool's child (before the gone process) and this one's (after it).
    EXPECT_EQ(pick({{11, {420}}, {12, {505, 507}}, {13, {900}}}, 500), (QList<qint32>{505, 507}));
    EXPECT_TRUE(pick({{11, {420}}, {12, {430}}}, 500).isEmpty());
    EXPECT_TRUE(pick({}, 500).isEmpty());
}

TEST(XConnectionHolders, KernelFileFields) {
    using XConnectionHolders::environmentValue;
    using XConnectionHolders::parseGroupAndSession;
    EXPECT_EQ(parseGroupAndSession("3181 (xclip) S 1 3055 8368 0 -1 4194560"), (QPair<qint32, qint32>(3055, 8368)));
    EXPECT_EQ(parseGroupAndSession("42 (a) b) 7) S 1 40 41 0"), (QPair<qint32, qint32>(40, 41)));
    for (const char* broken : {"42 (a) S 1 40", "42 (a) S 1 x 41", "42 a S 1 40 41", ""})
        EXPECT_FALSE(parseGroupAndSession(broken)) << broken;
    static const char raw[] = "A=1\0GIO_LAUNCHED_DESKTOP_FILE_PID=77\0XGIO_LAUNCHED_DESKTOP_FILE_PID=5\0E=\0";
    const QByteArray environ(raw, sizeof raw - 1);
    EXPECT_EQ(environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE_PID"), QByteArray("77"));
    EXPECT_EQ(environmentValue(environ, "E"), QByteArray(""));
    EXPECT_FALSE(environmentValue(environ, "B"));
}

// A default xclip or xsel forks and leaves: the server still names the gone process, and its
// child, whose parent is now init, holds the connection. xclip's child keeps the group and session
// of the program that ran it; xsel's leaves both, and only a GLib launcher's mark leads back.
TEST(XConnectionHolders, FindTheChildAForkingToolLeftAndTheProgramThatRanIt) {
    HolderDisplay display;
    ASSERT_TRUE(display.c);
    const XcbSupport::ClientPids pids(display.c);
    ASSERT_TRUE(pids.offered());
    const struct {
        const char* name;
        QStringList tool;
        bool leads, named;
        bool launcherFound;
    } cases[] = {
        {"xclip", {"xclip", "-selection", "clipboard", "-i"}, true, false, true},
        // Run in the group of whatever started it: the leader is not the program.
        {"xclip of a program that leads no group", {"xclip", "-selection", "clipboard", "-i"}, false, false, false},
        {"xsel", {"xsel", "--clipboard", "--input"}, true, false, false},
        {"xsel of a program a GLib launcher started", {"xsel", "--clipboard", "--input"}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t before = display.owner();
        ToolRunner runner;
        ASSERT_TRUE(runner.start(c.tool, c.leads, c.named));
        // xsel's second child takes the selection after the tool has returned.
        xcb_window_t owner = 0;
        ASSERT_TRUE(waitUntil([&] { return (owner = display.owner()) != before && owner != 0; }, 20000));
        const qint32 connected = qint32(pids.pidOf(owner));
        ASSERT_GT(connected, 0);
        ASSERT_FALSE(alive(connected)) << "the tool did not fork";
        const QList<qint32> holders = XConnectionHolders::holdersOf(display.c, connected);
        ASSERT_EQ(holders.size(), 1);
        EXPECT_EQ(commandOf(holders.first()), c.tool.first().toUtf8());
        const QList<qint32> launchers = XConnectionHolders::launchersOf(holders.first());
        const qint32 program = qint32(runner.process.processId());
        EXPECT_EQ(launchers.contains(program), c.launcherFound);
        EXPECT_FALSE(launchers.contains(holders.first()));
    }
}
