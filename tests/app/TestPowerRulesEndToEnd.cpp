// tolvane-test: dbus system-bus
// The battery and sleep rules on mock UPower and logind (private system bus) and a mock
// notification server (private session bus), stopping a real server of a registered project.
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/LogindSystemSleep.h"
#include "platform/linux/UPowerPowerSources.h"
#include "support/DBusMock.h"
#include "support/HubTest.h"
#include "support/RealServers.h"
#include "support/TestEnv.h"
#include "system/power/LiveBatteryVane.h"

#include <QTemporaryDir>
#include <csignal>

namespace {

const QString kUPower = "org.freedesktop.UPower";
const QString kUPowerPath = "/org/freedesktop/UPower";
const QString kLogin = "org.freedesktop.login1";
const QString kLoginPath = "/org/freedesktop/login1";

// Members are built in the order they are declared, so the mock services exist before the three
// clients connect to them, and they go in reverse, clients first. A test calls startHub(), then
// serve(), then scanUntilRunning(), and only then triggers the rule, so that the change finds a
// project already known to be running.
class PowerEndToEnd : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::English);
        factory.realProcesses = true;
        // Gives the hub a battery vane wired to the fixture's clients of the mock services, so it
        // must be set before startHub(). The fixture keeps a plain pointer for its checks, null
        // until this runs; ownership leaves with the returned unique_ptr.
        factory.realBatteryVane = [this](const VaneSettings& settings) {
            LiveBatteryVane::Services s;
            s.power = &power;
            s.sleep = &sleep;
            s.notifications = &bus;
            s.clock = Clock::system();
            auto vane = std::make_unique<LiveBatteryVane>(settings, s);
            battery = vane.get();
            return vane;
        };
    }
    void TearDown() override {
        // A test may have failed before startHub(), so hub is tested first. The loop has to run
        // before the base TearDown, while the projects can still be reached.
        if (hub)
            for (const Project& p : hub->features().projects.hub->projects())
                if (p.isRunning || hub->features().projects.hub->hasLaunchedProject(p.id))
                    hub->features().projects.hub->toggleProject(p.id);
        // SIGKILL also ends a process that SIGSTOP has paused, so a sleep test that fails before
        // its SIGCONT leaves no server behind.
        for (QProcess* p : {&project, &notebook}) {
            p->kill();
            p->waitForFinished(scaledWaitMs(3000));
        }
        HubTest::TearDown();
    }
    // A server in the folder, started from there as a developer would.
    void serve(QProcess& process, const QString& folder, int port) {
        // A fatal assertion leaves just this helper; the calling test goes on, so its later waits
        // fail too.
        ASSERT_TRUE(QDir().mkpath(folder));
        // The link makes Perl run under the path and name of a node program inside the folder, as
        // a project's own dev server would.
        QFile::link("/usr/bin/perl", folder + "/node");
        ASSERT_TRUE(writeFile(folder + "/serve.pl", kServer));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PORT", QString::number(port));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.start(folder + "/node", {"serve.pl"});
        ASSERT_TRUE(process.waitForStarted(scaledWaitMs(30000)));
        // A started process may not be listening yet. Waiting until the port belongs to this very
        // pid also lets a test compare the port's owner with it later.
        ASSERT_TRUE(waitUntil([&] { return ssListener(port) == qint32(process.processId()); }));
    }
    void scanUntilRunning() {
        ASSERT_TRUE(waitUntil(
            [&] {
                // A poll reads what earlier scans found and asks for a new scan only when none is
                // under way. That scan's outcome is seen on a later poll, which is why this one
                // returns false.
                if (hub->features().projects.hub->projects().at(0).isRunning) return true;
                if (!hub->features().projects.processes->isScanning()) hub->features().projects.processes->scanActivePorts();
                return false;
            },
            15000));
    }
    void setOnBattery(bool on) {
        upower.call(kUPower, kUPowerPath, "org.freedesktop.DBus.Properties.Set",
                    {kUPower, "OnBattery", on ? "<true>" : "<false>"});
    }
    void setPercentage(double percent) {
        // One decimal keeps the value a double: 21 is written as 21.0, while a bare 21 would be
        // read as an integer.
        upower.call(kUPower, kUPowerPath, "org.freedesktop.DBus.Mock.SetDeviceProperties",
                    {"/org/freedesktop/UPower/devices/DisplayDevice",
                     QString("{'Type': <uint32 2>, 'IsPresent': <true>, 'State': <uint32 2>, 'Percentage': <%1>}")
                         .arg(percent, 0, 'f', 1)});
    }
    // What the last start or stop of the registered project said, for a failure's message.
    std::string projectMessage() const {
        const Project& p = hub->features().projects.hub->projects().at(0);
        return hub->features().projects.processes->projectMessages().value(p.id).toStdString();
    }
    QString inhibitors() const {
        return logind.call(kLogin, kLoginPath, "org.freedesktop.login1.Manager.ListInhibitors");
    }
    // Starts the program's view of the world: the registered project and a notebook outside it.
    AppState& startHub(VaneSettings settings) {
        storeSettings(QJsonObject{});
        AppState& state = makeHub();
        state.setSettings(settings);
        state.saveSettings();
        // Folder and port must be the ones later given to serve() for the project, since the scan
        // has to match that server to this entry.
        Project registered = projectAt(dir.path() + "/shop", projectPort);
        registered.autoKillOnSleep = true;
        state.features().projects.hub->setProjects({registered});
        return state;
    }

    DBusMock upower{"upower", true};
    DBusMock logind{"logind", true};
    DBusMock notifications{"notification_daemon", false};
    UPowerPowerSources power{QDBusConnection::systemBus(), "/nonexistent"};
    LogindSystemSleep sleep{QDBusConnection::systemBus()};
    FreedesktopNotifications bus{QDBusConnection::sessionBus()};
    LiveBatteryVane* battery = nullptr;
    QTemporaryDir dir;
    QProcess project;
    QProcess notebook;
    int projectPort = freePort();
    int notebookPort = freePort();
};

}  // namespace

TEST_F(PowerEndToEnd, UnpluggingStopsTheOptedInProjectAndLeavesTheNotebookAlone) {
    ASSERT_TRUE(upower.isRunning() && logind.isRunning() && notifications.isRunning());
    VaneSettings settings;
    settings.autoKillOnBattery = true;
    startHub(settings);
    serve(project, dir.path() + "/shop", projectPort);
    serve(notebook, dir.path() + "/notebook", notebookPort);
    scanUntilRunning();

    setOnBattery(true);
    ASSERT_TRUE(waitUntil([&] { return ssListener(projectPort) == 0; }, 20000)) << projectMessage();
    // Comparing with the pid shows that the same process kept the port, not merely that something
    // listens there.
    EXPECT_EQ(ssListener(notebookPort), qint32(notebook.processId()));
    EXPECT_EQ(battery->lastKillReason(), "Charger disconnected");
    EXPECT_TRUE(waitUntil([&] { return notifications.log().contains("Active dev servers stopped to conserve battery."); }))
        << notifications.log().toStdString();
}

TEST_F(PowerEndToEnd, ChargeFallingToTheThresholdStopsTheProject) {
    ASSERT_TRUE(upower.isRunning());
    setOnBattery(true);
    setPercentage(21);
    // Both values must have reached the client before the hub is made, so that the run starts
    // unplugged and at 21 %, one above the threshold. The later stop can then come from the charge
    // alone.
    ASSERT_TRUE(waitUntil([&] { return power.status().isOnBattery && power.status().percent == 21; }));
    VaneSettings settings;
    settings.autoKillOnBatteryLevel = true;
    settings.batteryLevelThreshold = 20;
    startHub(settings);
    serve(project, dir.path() + "/shop", projectPort);
    scanUntilRunning();

    // 20 equals the threshold of 20, so this checks that the limit itself counts as low.
    setPercentage(20);
    ASSERT_TRUE(waitUntil([&] { return ssListener(projectPort) == 0; }, 20000)) << projectMessage();
    EXPECT_EQ(battery->lastKillReason(), "Low battery level (20%)");
    EXPECT_TRUE(waitUntil([&] { return notifications.log().contains("Servers stopped automatically to preserve remaining battery power."); }));
}

TEST_F(PowerEndToEnd, SleepWaitsForTheStopThenTheInhibitorIsReleased) {
    ASSERT_TRUE(logind.isRunning());
    ASSERT_TRUE(waitUntil([&] { return sleep.holdsInhibitor(); }));
    startHub(VaneSettings{});
    serve(project, dir.path() + "/shop", projectPort);
    scanUntilRunning();
    ::kill(qint32(project.processId()), SIGSTOP);  // so the stop takes a while: TERM lands only after CONT
    logind.call(kLogin, kLoginPath, "org.freedesktop.DBus.Mock.EmitSignal",
                {"org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]"});
    // The reason is set while the server is still paused, so the inhibitor check that follows
    // falls inside the stop, before SIGCONT lets it end.
    ASSERT_TRUE(waitUntil([&] { return battery->lastKillReason().has_value(); }));
    EXPECT_TRUE(inhibitors().contains("'Tolvane'"));  // held while the servers are stopped
    ::kill(qint32(project.processId()), SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return ssListener(projectPort) == 0; }, 20000)) << projectMessage();
    EXPECT_TRUE(waitUntil([&] { return !inhibitors().contains("'Tolvane'"); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return notifications.log().contains("Localhost servers stopped before the computer slept."); }));
}
