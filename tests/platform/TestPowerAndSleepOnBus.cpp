// tolvane-test: system-bus
// UPower and logind as python3-dbusmock plays them on a private bus standing in for the system bus.
#include "platform/linux/LogindSystemSleep.h"
#include "platform/linux/UPowerPowerSources.h"
#include "support/DBusMock.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>

namespace {
const QString kUPower = "org.freedesktop.UPower";
const QString kDisplay = "/org/freedesktop/UPower/devices/DisplayDevice";
const QString kLogin = "org.freedesktop.login1";
const QString kLoginPath = "/org/freedesktop/login1";

// The properties travel as one dictionary in GVariant text, so each value carries its D-Bus type.
// A call may name only some of them: the second one in the test below leaves out Type and
// IsPresent.
void setDisplay(const DBusMock& mock, const QString& properties) {
    mock.call(kUPower, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock.SetDeviceProperties",
              {kDisplay, properties});
}
}  // namespace

TEST(UPowerPowerSources, FollowsOnBatteryAndTheDisplayDevice) {
    DBusMock upower("upower", true);
    ASSERT_TRUE(upower.isRunning());
    // The device is filled in before the reader exists, so this checks the first reading and the
    // later calls check that changes are followed. 63.6 must come out as 64, rounded and not cut,
    // and State 1 as charging.
    setDisplay(upower, "{'Type': <uint32 2>, 'IsPresent': <true>, 'Percentage': <63.6>, 'State': <uint32 1>, "
                       "'TimeToEmpty': <int64 0>}");
    UPowerPowerSources power(QDBusConnection::systemBus(), "/nonexistent");
    ASSERT_TRUE(waitUntil([&] { return power.status().percent == 64; }));
    EXPECT_TRUE(power.status().isCharging);
    EXPECT_FALSE(power.status().isOnBattery);

    // OnBattery belongs to the UPower object itself, not to the display device, so the status is
    // put together from two objects.
    upower.call(kUPower, "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties.Set",
                {kUPower, "OnBattery", "<true>"});
    setDisplay(upower, "{'State': <uint32 2>, 'Percentage': <19.0>, 'TimeToEmpty': <int64 5400>}");
    // The two changes arrive as separate messages, so the wait needs both before the other fields
    // are compared.
    ASSERT_TRUE(waitUntil([&] { return power.status().isOnBattery && power.status().percent == 19; }));
    EXPECT_FALSE(power.status().isCharging);
    // UPower gives the time in seconds: 5400 / 60 = 90 minutes.
    EXPECT_EQ(power.status().timeRemainingMinutes, 90);
}

TEST(LogindSystemSleep, HoldsADelayInhibitorUntilReadyAndTakesItAgainAfterWaking) {
    DBusMock logind("logind", true);
    ASSERT_TRUE(logind.isRunning());
    LogindSystemSleep sleep(QDBusConnection::systemBus());
    ASSERT_TRUE(waitUntil([&] { return sleep.holdsInhibitor(); }));
    const auto inhibitors = [&] {
        return logind.call(kLogin, kLoginPath, "org.freedesktop.login1.Manager.ListInhibitors");
    };
    EXPECT_TRUE(inhibitors().contains("'sleep', 'Tolvane'")) << inhibitors().toStdString();
    EXPECT_TRUE(inhibitors().contains("'delay'"));

    // Both spies must be connected before the mock emits anything, or a signal would go uncounted.
    QSignalSpy willSleep(&sleep, &SystemSleep::willSleep);
    QSignalSpy didWake(&sleep, &SystemSleep::didWake);
    // PrepareForSleep carries true just before the sleep and false after waking; the same signal
    // with false follows below.
    logind.call(kLogin, kLoginPath, "org.freedesktop.DBus.Mock.EmitSignal",
                {"org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]"});
    ASSERT_TRUE(waitUntil([&] { return willSleep.count() == 1; }));
    EXPECT_TRUE(inhibitors().contains("'Tolvane'"));  // still held while the program works
    sleep.readyToSleep();
    EXPECT_TRUE(waitUntil([&] { return !inhibitors().contains("'Tolvane'"); }));

    logind.call(kLogin, kLoginPath, "org.freedesktop.DBus.Mock.EmitSignal",
                {"org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<false>]"});
    ASSERT_TRUE(waitUntil([&] { return didWake.count() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return inhibitors().contains("'Tolvane'"); }));
}

// logind stalls (SIGSTOP) when the program asks for the delay inhibitor: the unanswered request is
// asked again after the first pause, and held once logind goes on.
TEST(LogindSystemSleep, AnUnansweredRequestIsAskedAgainAfterAPause) {
    DBusMock logind("logind", true);
    ASSERT_TRUE(logind.isRunning());
    // Retries land in this list instead of on a timer, so the test reads the pause asked for and
    // runs the retry when it chooses. It is declared before the sleep object, whose copy of the
    // callback refers to it, and so outlives it.
    QList<std::pair<int, std::function<void()>>> scheduled;
    DBusRetry retry;
    // How long a stalled logind is waited for, not a clock; the same limit meets its answer once it
    // goes on, late on a loaded machine.
    retry.callTimeoutMs = scaledWaitMs(300);
    retry.schedule = [&](int pauseMs, QObject*, std::function<void()> run) { scheduled.append({pauseMs, run}); };
    // Stopped before the object is built, because building it already sends the request. A stopped
    // process keeps its bus name, so the call is delivered but gets no answer.
    ASSERT_EQ(::kill(pid_t(logind.pid()), SIGSTOP), 0);
    LogindSystemSleep sleep(QDBusConnection::systemBus(), retry);
    // The result is kept and asserted only after SIGCONT: an ASSERT returns at once and would
    // leave the mock stopped, unable to act on a polite request to end.
    const bool timedOut = waitUntil([&] { return !scheduled.isEmpty(); }, 15000);
    ::kill(pid_t(logind.pid()), SIGCONT);
    ASSERT_TRUE(timedOut) << "no retry after the request went unanswered";
    EXPECT_FALSE(sleep.holdsInhibitor());
    EXPECT_EQ(scheduled.first().first, 1000);

    // Taken out of the list before it runs, so the list being empty at the end shows that the
    // successful attempt planned no further one.
    scheduled.takeFirst().second();
    ASSERT_TRUE(waitUntil([&] { return sleep.holdsInhibitor(); }, 15000));
    EXPECT_TRUE(logind.call(kLogin, kLoginPath, "org.freedesktop.login1.Manager.ListInhibitors")
                    .contains("'sleep', 'Tolvane'"));
    EXPECT_TRUE(scheduled.isEmpty());
}

