// tolvane-test: system-bus dbus
// The keep-awake locks against python3-dbusmock's logind and polkit on a private system bus and a
// small screensaver on the private session bus; the keep-awake controller on top of them.
#include "platform/linux/DBusPowerAssertions.h"
#include "support/BusTestSupport.h"
#include "support/DBusMock.h"
#include "support/FakeDefaults.h"
#include "support/FakeClock.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "system/keepawake/LiveSleepPreventer.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the holder process below passes it to posix_spawn.
extern char** environ;

namespace {
const QString kLogin = "org.freedesktop.login1";
const QString kLoginPath = "/org/freedesktop/login1";

// Stands in for the desktop's screensaver: the class info gives the interface name, the public
// slots are the methods called over the bus, and the tests read the map directly to see what is
// held.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // The value is the application and the reason joined by " / ", for example "Tolvane / Tolvane
    // - keep awake".
    QMap<uint, QString> inhibits;  // cookie -> application name

public slots:
    // The counter goes up before it is used, so the first cookie is 1 and two calls from the same
    // application get separate entries.
    uint Inhibit(const QString& application, const QString& reason) {
        inhibits.insert(++m_next, application + " / " + reason);
        return m_next;
    }
    // A cookie that is not in the map is ignored without an error.
    void UnInhibit(uint cookie) { inhibits.remove(cookie); }

private:
    uint m_next = 0;
};

// Asks the mock afresh on each call, so the checks rest on what logind has on record and not on
// what the program believes it holds.
QString inhibitors(const DBusMock& logind) {
    return logind.call(kLogin, kLoginPath, "org.freedesktop.login1.Manager.ListInhibitors");
}

// googletest builds a new fixture for each test, so permissions and locks do not carry over from
// one to the next. The screensaver is declared before the service that is given its address, and
// is therefore destroyed after it.
class PowerAssertionsOnBus : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a service that never came up.
    void SetUp() override {
        ASSERT_TRUE(logind.isRunning());
        ASSERT_TRUE(polkit.isRunning());
        ASSERT_TRUE(screenSaverService.isRegistered());
    }
    // Grants the two polkit actions the lid lock needs. Until a test calls this, lid mode is
    // expected to report that its set-up is missing.
    void allowLid() {
        polkit.call("org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                    "org.freedesktop.DBus.Mock.SetAllowed", {"['org.freedesktop.login1.inhibit-handle-lid-switch', 'org.freedesktop.login1.inhibit-block-sleep']"});
    }

    DBusMock logind{"logind", true};
    DBusMock polkit{"polkitd", true};
    FakeScreenSaver screenSaver;
    ScopedBusService screenSaverService{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", &screenSaver};
};
}  // namespace

TEST_F(PowerAssertionsOnBus, KeepAwakeHoldsAndReleasesRealLocksOnTime) {
    ScopedLanguage language("en");
    DBusPowerAssertions assertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    FakeDefaults defaults;
    auto clock = std::make_shared<FakeClock>();
    LiveSleepPreventer::Services services;
    services.assertions = &assertions;
    services.defaults = &defaults;
    services.clock = clock;
    services.readInline = true;
    LiveSleepPreventer preventer(services);

    preventer.setPreventSleep(true);
    ASSERT_TRUE(waitUntil([&] { return preventer.isPreventingSleep(); }));
    // The entry lists what is blocked, who blocks it, why and the mode, in that order; the pieces
    // searched for in these tests rely on that order.
    EXPECT_TRUE(inhibitors(logind).contains("('idle', 'Tolvane', 'Tolvane - keep awake', 'block'"))
        << inhibitors(logind).toStdString();
    // Keeping the display on is a separate option that is not yet set, so only the idle lock may
    // be taken.
    EXPECT_TRUE(screenSaver.inhibits.isEmpty());

    // Changed while keep-awake is on: the screensaver lock must follow without switching off and
    // on again. The servers option has no effect until the last part of this test.
    KeepAwakeConfiguration c = preventer.configuration();
    c.keepDisplayAwake = true;
    c.whileServersRun = true;
    preventer.setConfiguration(c);
    ASSERT_TRUE(waitUntil([&] { return screenSaver.inhibits.size() == 1; }));
    EXPECT_EQ(screenSaver.inhibits.first(), "Tolvane / Tolvane - keep awake");

    preventer.setPreventSleep(false);
    // Releases travel over two buses, so the wait covers both locks together.
    EXPECT_TRUE(waitUntil([&] { return !inhibitors(logind).contains("'Tolvane'") && screenSaver.inhibits.isEmpty(); }));
    EXPECT_FALSE(preventer.isPreventingSleep());

    // One minute, then nothing.
    preventer.keepAwake(1);
    ASSERT_TRUE(waitUntil([&] { return inhibitors(logind).contains("'idle', 'Tolvane'"); }));
    // The fake clock moves without real waiting: 59000 ms is still inside the minute, and 1200
    // more makes 60200, just past 60000.
    clock->advance(59000);
    EXPECT_TRUE(inhibitors(logind).contains("'idle', 'Tolvane'"));
    clock->advance(1200);
    EXPECT_TRUE(waitUntil([&] { return !inhibitors(logind).contains("'Tolvane'") && screenSaver.inhibits.isEmpty(); }));

    // A server, then its grace period of 60 s.
    preventer.setServersRunning(true);
    preventer.evaluate();
    ASSERT_TRUE(waitUntil([&] { return inhibitors(logind).contains("'idle', 'Tolvane'"); }));
    // The server runs for 30 s first to show that the grace period counts from its stop. At the
    // check below 30000 + 59000 = 89000 ms have passed since the start, yet only 59000 since the
    // stop, so the lock must still be there.
    clock->advance(30000);
    preventer.setServersRunning(false);
    preventer.evaluate();
    clock->advance(59000);
    // Lets work already queued run first, so a release sent too early would have a chance to show
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(inhibitors(logind).contains("'idle', 'Tolvane'")) << "still in the grace period";
    clock->advance(1200);
    EXPECT_TRUE(waitUntil([&] { return !inhibitors(logind).contains("'Tolvane'"); }));
}

TEST_F(PowerAssertionsOnBus, LidModeTakesTheLidSwitchOnceAllowed) {
    ScopedLanguage language("en");
    DBusPowerAssertions assertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    FakeDefaults defaults;
    KeepAwakeConfiguration c;
    c.lidClosed = true;
    // Stored before the preventer is built, so lid mode comes from the saved settings and not from
    // a call to setConfiguration.
    c.store(&defaults);
    LiveSleepPreventer::Services services;
    services.assertions = &assertions;
    services.defaults = &defaults;
    services.clock = std::make_shared<FakeClock>();
    services.readInline = true;
    LiveSleepPreventer preventer(services);
    preventer.lid().start();
    preventer.setPreventSleep(true);
    // Without the polkit permission the lid must not be engaged: the status and the reason shown
    // say so, and logind has no lid entry.
    ASSERT_TRUE(waitUntil([&] { return preventer.lid().helperStatus() == HelperStatus::notInstalled; }));
    EXPECT_EQ(preventer.lidBlockReason(), QString("Requires the one-time setup below."));
    EXPECT_FALSE(inhibitors(logind).contains("handle-lid-switch"));

    allowLid();
    preventer.lid().installHelper();  // the set-up only checks again
    ASSERT_TRUE(waitUntil([&] { return preventer.lid().isEngaged(); }));
    // One lock covers both the lid switch and sleep, which logind writes joined by a colon.
    EXPECT_TRUE(inhibitors(logind).contains("('handle-lid-switch:sleep', 'Tolvane'")) << inhibitors(logind).toStdString();
    EXPECT_TRUE(inhibitors(logind).contains("'block'"));
    EXPECT_TRUE(preventer.lid().sleepDisabled());

    preventer.setPreventSleep(false);
    EXPECT_TRUE(waitUntil([&] { return !inhibitors(logind).contains("handle-lid-switch"); }));
    EXPECT_FALSE(preventer.lid().isEngaged());
    // The stored flag must be back to false once the lid is released, not merely the lock gone.
    EXPECT_EQ(defaults.boolean(LiveClamshellControl::flagKey), false);
}

TEST(DBusRetry, PausesDoubleUpToTheLongest) {
    const DBusRetry retry;
    // The pause is 1000 ms doubled for each further retry: the sixth gives 1000 * 32 = 32000, and
    // the seventh would give 64000 but is held at 60000. Retry 500 checks that a large count stays
    // at the limit instead of overflowing.
    const struct { int retry, pauseMs; } cases[] = {{1, 1000}, {2, 2000}, {3, 4000}, {6, 32000}, {7, 60000}, {500, 60000}};
    for (const auto& c : cases) EXPECT_EQ(retry.pauseMs(c.retry), c.pauseMs) << c.retry;
}

// logind stalls (SIGSTOP) while keep-awake asks for its lock: the lock is asked for again after
// growing pauses while keep-awake still wants it, held once logind goes on, and never asked for
// once keep-awake is off.
TEST_F(PowerAssertionsOnBus, AnUnansweredLockIsAskedAgainWhileItsReasonHolds) {
    ScopedLanguage language("en");
    DBusPowerAssertions assertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    QList<std::pair<int, std::function<void()>>> scheduled;
    DBusRetry retry;
    // How long a stalled logind is waited for, not a clock; the same limit meets its answer once it
    // goes on, late on a loaded machine.
    retry.callTimeoutMs = scaledWaitMs(300);
    retry.schedule = [&](int pauseMs, QObject*, std::function<void()> run) { scheduled.append({pauseMs, run}); };
    // Set before the preventer asks for anything, so the first request already has the short time
    // limit and the recorded schedule.
    assertions.setRetry(retry);
    FakeDefaults defaults;
    LiveSleepPreventer::Services services;
    services.assertions = &assertions;
    services.defaults = &defaults;
    services.clock = std::make_shared<FakeClock>();
    services.readInline = true;
    LiveSleepPreventer preventer(services);

    const pid_t stalled = pid_t(logind.pid());
    ASSERT_EQ(::kill(stalled, SIGSTOP), 0);
    preventer.setPreventSleep(true);
    // No ASSERT may stand between SIGSTOP and SIGCONT, since its early return would leave logind
    // stopped. The outcome of both waits is therefore gathered in this flag and checked
    // afterwards.
    bool timedOut = waitUntil([&] { return scheduled.size() == 1; }, 15000);
    // Asked again while still stalled: the next pause is longer.
    if (timedOut) scheduled.takeFirst().second();
    timedOut = timedOut && waitUntil([&] { return scheduled.size() == 1; }, 15000);
    ::kill(stalled, SIGCONT);
    ASSERT_TRUE(timedOut) << "no retry after the request went unanswered";
    EXPECT_EQ(scheduled.first().first, 2000);
    // Waiting for the next attempt counts as pending, so the lock is neither held nor given up
    // between tries.
    EXPECT_TRUE(assertions.isPending(AssertionKind::idleSleep));
    EXPECT_FALSE(preventer.isPreventingSleep());

    scheduled.takeFirst().second();
    ASSERT_TRUE(waitUntil([&] { return preventer.isPreventingSleep(); }, 15000));
    EXPECT_TRUE(inhibitors(logind).contains("('idle', 'Tolvane'")) << inhibitors(logind).toStdString();
    EXPECT_TRUE(scheduled.isEmpty());
    preventer.setPreventSleep(false);
    ASSERT_TRUE(waitUntil([&] { return !inhibitors(logind).contains("'Tolvane'"); }));

    // The reason goes while a retry waits: the retry asks for nothing.
    ASSERT_EQ(::kill(stalled, SIGSTOP), 0);
    preventer.setPreventSleep(true);
    timedOut = waitUntil([&] { return scheduled.size() == 1; }, 15000);
    ::kill(stalled, SIGCONT);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(scheduled.first().first, 1000) << "the pauses start again after a success";
    preventer.setPreventSleep(false);
    // Switching off clears the pending state at once, although the planned retry is still in the
    // list. Running that leftover callback next must not bring the request back.
    EXPECT_FALSE(assertions.isPending(AssertionKind::idleSleep));
    scheduled.takeFirst().second();
    EXPECT_FALSE(assertions.isPending(AssertionKind::idleSleep));
    // The stalled request's late answer is dropped; nothing stays held.
    EXPECT_TRUE(waitUntil([&] { return !inhibitors(logind).contains("'Tolvane'"); }));
    EXPECT_FALSE(assertions.isHeld(AssertionKind::idleSleep));

    // Switched off while the request is still unanswered: its time-out is no refusal to show.
    int refusals = 0;
    // Connected only now, so the time-outs provoked above are not counted.
    QObject::connect(&assertions, &PowerAssertions::refused, [&] { ++refusals; });
    ASSERT_EQ(::kill(stalled, SIGSTOP), 0);
    preventer.setPreventSleep(true);
    // Follows with no event loop in between, so the request is already on its way when its reason
    // goes.
    preventer.setPreventSleep(false);
    const bool answered = waitUntil([&] { return !assertions.isPending(AssertionKind::idleSleep); }, 15000);
    ::kill(stalled, SIGCONT);
    ASSERT_TRUE(answered);
    EXPECT_EQ(refusals, 0);
    EXPECT_FALSE(preventer.assertionProblem());
    // An attempt that timed out after keep-awake was switched off must not plan another.
    EXPECT_TRUE(scheduled.isEmpty());
}

// Run as a child of the test below: takes the lock, starts a long child of its own, says both
// are there and waits to be killed.
TEST(PowerAssertionsChild, HolderProcess) {
    // In an ordinary run the variable is not set and the test is skipped; otherwise the endless
    // loop below would hang the whole program.
    if (qEnvironmentVariable("TOLVANE_LOCK_HOLDER") != "1") GTEST_SKIP() << "only as a child of the kill test";
    DBusPowerAssertions assertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    assertions.acquire(AssertionKind::idleSleep, "Tolvane", "held by a process about to be killed");
    assertions.acquire(AssertionKind::lidSwitch, "Tolvane", "held by a process about to be killed");
    ASSERT_TRUE(waitUntil([&] {
        return assertions.isHeld(AssertionKind::idleSleep) && assertions.isHeld(AssertionKind::lidSwitch);
    }));
    // posix_spawn keeps every descriptor that is not close-on-exec, as a launched server would.
    pid_t child = 0;
    // posix_spawn takes pointers to writable characters, so the arguments are arrays and not
    // string literals.
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "120";
    char* argv[] = {sleepPath, seconds, nullptr};
    ASSERT_EQ(posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ), 0);
    // The parent test reads this line for the process id, and takes it as the sign that both locks
    // are held. The flush is needed because output to a pipe is buffered and the loop below never
    // ends.
    printf("child %d\n", int(child));
    fflush(stdout);
    // The process is killed here, so no destructor releases the locks: they can go only because
    // the kernel closes its descriptors.
    for (;;) QThread::msleep(100);
}

// Starts this same test program again with a filter for the holder above, kills it, and checks
// that its locks go while the process it launched lives on.
TEST_F(PowerAssertionsOnBus, KilledHolderLeavesNoLockBehindEvenWithItsChildRunning) {
    if (qEnvironmentVariable("TOLVANE_LOCK_HOLDER") == "1") GTEST_SKIP();
    QProcess holder;
    // Starts from the full environment so that the holder finds the same private buses as this
    // process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLVANE_LOCK_HOLDER", "1");
    holder.setProcessEnvironment(env);
    // The holder's errors go straight to this program's error output and stay out of the text
    // searched below.
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PowerAssertionsChild.HolderProcess"});
    qint64 child = 0;
    QString seen;
    // Output may arrive in pieces, so it is collected across polls. The 6 is the length of "child
    // ": from "child 4711" and a newline the number 4711 is taken, while googletest's own lines
    // before it are passed over.
    ASSERT_TRUE(waitUntil([&] {
        seen += QString::fromUtf8(holder.readAllStandardOutput());
        const int at = seen.indexOf("child ");
        if (at < 0) return false;
        child = seen.mid(at + 6).section('\n', 0, 0).trimmed().toLongLong();
        return child > 0;
    }, 20000));
    EXPECT_TRUE(inhibitors(logind).contains("'idle', 'Tolvane'"));
    EXPECT_TRUE(inhibitors(logind).contains("'handle-lid-switch:sleep', 'Tolvane'"));

    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished(scaledWaitMs(5000));
    EXPECT_TRUE(waitUntil([&] { return !inhibitors(logind).contains("'Tolvane'"); }))
        << inhibitors(logind).toStdString();
    // Signal 0 delivers nothing and only tests whether the process exists. logind keeps a lock
    // while any copy of its descriptor is open, so a living child with the lock gone shows that
    // the child did not inherit it.
    EXPECT_EQ(::kill(pid_t(child), 0), 0) << "the child still runs";
    ::kill(pid_t(child), SIGKILL);
}

#include "TestPowerAssertionsOnBus.moc"
