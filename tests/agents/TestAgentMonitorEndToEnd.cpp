// tolvane-test: dbus
// The monitor following a Claude Code log live through real inotify watches, announcing the
// finished turn through the desktop's notification service on a private session bus.
#include "core/DisplayFormat.h"
#include "agents/AgentMonitorFixture.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "support/BusTestSupport.h"
#include "support/ScopedLanguage.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

using namespace AgentMonitorLines;

namespace {

// Plays the desktop's notification service and records each Notify call. The class info must give
// the interface name that clients call, and the slots' parameter types form the D-Bus signature,
// so changing either would stop calls from reaching it.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int) {
        calls.append({summary, body, hints});
        // Taken after the append, so the ids run 1, 2, 3 and are never 0.
        return uint(calls.size());
    }
    void CloseNotification(uint) {}
    QStringList GetCapabilities() { return {"actions", "body"}; }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Counts this process's inotify instances through the link targets in /proc/self/fd. Only
// differences between two counts mean anything here.
int inotifyDescriptors() {
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget("/proc/self/fd/" + fd).contains("inotify")) ++count;
    return count;
}

TEST(AgentMonitorEndToEnd, AFinishedClaudeTurnIsAnnouncedOnceAtItsDeadline) {
    ScopedLanguage language("en");
    NotificationServer server;
    // Declared after the server, so the registration is destroyed first and does not outlast the
    // object it exports.
    ScopedBusService service(FreedesktopNotifications::kService, FreedesktopNotifications::kPath, &server);
    ASSERT_TRUE(service.isRegistered());
    FreedesktopNotifications notifications;

    AgentMonitorFixture f;
    f.mkdir(".claude/projects/-home-u-code-shop-api");
    // Taken before the monitor exists, so that later counts show just what it opened.
    const int watchesBefore = inotifyDescriptors();
    AIAgentConfiguration enabled;
    enabled.enabled = true;
    enabled.save(f.defaults);
    LiveAIAgentMonitor::Services s = f.services(FileEvents::system());
    // Replaces the fixture's notification service, so announcements really cross the private bus.
    s.notifications = &notifications;
    f.monitor = std::make_unique<LiveAIAgentMonitor>(s);
    LiveAIAgentMonitor& monitor = *f.monitor;
    auto cfg = monitor.configuration();
    cfg.showBanner = false;
    monitor.setConfiguration(cfg);
    // Records every change in order, so comparing the whole list also catches a repeated or
    // flickering state.
    QList<bool> working;
    QObject::connect(&monitor, &AIAgentMonitor::workingChanged, [&](bool w) { working.append(w); });
    monitor.start();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(inotifyDescriptors(), watchesBefore + 2);  // the logs, and the names of the folders above them

    const QString log = ".claude/projects/-home-u-code-shop-api/1b2c.jsonl";
    // Log times come from the fixture's clock, which moves only when the test advances it, so they
    // agree with the time the monitor sees.
    const QDateTime start = f.clock->now();
    f.append(log, prompt(start));
    ASSERT_TRUE(waitUntil([&] { return working == QList<bool>{true}; }));

    f.clock->advance(42'000);
    f.append(log, reply(start.addSecs(42), "1", 1500));
    // Waits until the reply has been read and exactly one 3250 ms timer is pending, leaving the
    // folder check aside. Advancing the clock before that timer is set would make the deadline
    // fall later than the test expects.
    ASSERT_TRUE(waitUntil([&] {
        QList<qint64> delays = f.clock->pendingDelays();
        delays.removeAll(LiveAIAgentMonitor::kFolderCheckMs);
        return delays == QList<qint64>{3250};
    }));
    ASSERT_TRUE(f.settle());
    // Lets a notification sent too early reach the server, so that an empty list means something.
    roundTripToBus();
    EXPECT_TRUE(server.calls.isEmpty());  // not before the deadline

    f.clock->advance(3250);
    // The announcement and the end of work come from one quiet check, in either order of arrival.
    ASSERT_TRUE(waitUntil([&] { return !server.calls.isEmpty() && working.size() == 2; }));
    EXPECT_EQ(working, (QList<bool>{true, false}));
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_EQ(server.calls[0].summary, "Claude Code finished");
    // The duration is the 42 seconds between prompt and reply. The 3.25 seconds spent waiting for
    // the deadline are not part of it, or it would be 45.25.
    EXPECT_EQ(server.calls[0].body,
              "shop-api \u00B7 " + DisplayFormat::duration(42) + " \u00B7 " + DisplayFormat::tokens(1505) + " tokens");
    EXPECT_EQ(server.calls[0].hints.value("suppress-sound"), QVariant(false));
    EXPECT_EQ(server.calls[0].hints.value("sound-name"), QVariant("message-new-instant"));

    // Switching a kind off restarts and reads everything again, announcing nothing anew.
    const qint64 g = monitor.generation();
    cfg = monitor.configuration();
    cfg.codexEnabled = false;
    monitor.setConfiguration(cfg);
    // Exactly one more, so a single configuration change causes a single restart.
    EXPECT_EQ(monitor.generation(), g + 1);
    ASSERT_TRUE(f.settle());
    roundTripToBus();
    QCoreApplication::processEvents();
    // The finished turn is still in the log that was read again, so a second call here would mean
    // that old turns are announced after a restart.
    EXPECT_EQ(server.calls.size(), 1);
    // The same count as before the restart: the old watches were released when the new ones were
    // opened.
    EXPECT_EQ(inotifyDescriptors(), watchesBefore + 2);

    // The log folder removed: seen through the names watch, with no clock moved.
    const qint64 beforeRemoval = monitor.generation();
    ASSERT_TRUE(QDir(f.home + "/.claude/projects").removeRecursively());
    // Any change of generation will do, so more than one restart during the removal is accepted.
    ASSERT_TRUE(waitUntil([&] { return monitor.generation() != beforeRemoval; }));
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(monitor.isWatching());

    monitor.stop();
    EXPECT_FALSE(monitor.isWatching());
    EXPECT_FALSE(monitor.hasQuietCheck());
    // No delay is filtered out this time: stopping must cancel the recurring folder check as well.
    EXPECT_TRUE(f.clock->pendingDelays().isEmpty());
    EXPECT_EQ(inotifyDescriptors(), watchesBefore);
}

}  // namespace

#include "TestAgentMonitorEndToEnd.moc"
