// tolvane-test: dbus
#include "ClipboardRig.h"

#include "platform/linux/DBusSessionEvents.h"
#include "support/BusTestSupport.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

// logind's manager as far as the clipboard uses it: Inhibit hands out the read end of a pipe,
// and the lock is held while that end is open somewhere.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Closes the write ends that Inhibit kept. The matching read ends belong to whoever took the
    // lock, so they are not touched here.
    ~FakeLogind() override {
        for (int fd : writeEnds) ::close(fd);
    }
    // One write end per pipe made, oldest first. They stay open until destruction, so an earlier
    // lock can't be confused with the newest one that lockHeld polls.
    QList<int> writeEnds;
    QStringList inhibitions;

    // True while some holder still has the read end of the newest lock.
    bool lockHeld() const {
        if (writeEnds.isEmpty()) return false;
        // No events are asked for because poll reports POLLERR regardless. On the write end of a
        // pipe it means that no read end is left open, which here means the lock was let go. The
        // zero timeout makes this a look, not a wait.
        pollfd p{writeEnds.last(), 0, 0};
        ::poll(&p, 1, 0);
        return !(p.revents & POLLERR);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        inhibitions << what + '/' + mode;
        int fds[2];
        // When no pipe can be made the caller gets an invalid descriptor, and writeEnds stays as
        // it was, although the request is already listed in inhibitions.
        if (::pipe(fds) != 0) return {};
        writeEnds << fds[1];
        // If this process kept its own read end open, the pipe would never report POLLERR and
        // lockHeld would stay true after the holder let go.
        QDBusUnixFileDescriptor out(fds[0]);  // a duplicate travels; ours is closed here
        ::close(fds[0]);
        return out;
    }
};

namespace {

const QString kLogin1Path = "/org/freedesktop/login1";

class ClipboardSessionEvents : public ::testing::Test {
protected:
    ClipboardRig rig;
    FakeLogind logind;
    // Declared after logind and before events: the object exists before it is registered, and the
    // name is registered before events is built. Destruction runs the other way round.
    ScopedBusService service{"org.freedesktop.login1", kLogin1Path, &logind};
    // The session bus stands in for the system bus too.
    DBusSessionEvents events{QDBusConnection::sessionBus(), QDBusConnection::sessionBus()};

    void SetUp() override {
        ASSERT_TRUE(service.isRegistered());
        rig.makeManager();
        ClipboardExtrasConfiguration config;
        config.clearOnLock = true;
        rig.extras = std::make_unique<LiveClipboardExtras>(LiveClipboardExtras::Services{
            &rig.pasteboard, &rig.windows, &rig.keys, &events, &rig.language.defaults, rig.clock});
        rig.extras->setConfiguration(config);
        rig.extras->setManager(rig.manager.get());
        rig.extras->start();
        // Tests may assume that the lock is in hand, so setup waits for it here and does not count
        // on start() having finished the exchange with logind.
        ASSERT_TRUE(waitUntil([&] { return events.holdsSleepDelay(); }));
    }
    // Sends the signal from the service's own connection and then makes a round trip on it.
    // Callers still have to wait or process events, as the receiving side handles the signal in
    // its event loop.
    void emitSignal(const QString& path, const QString& interface, const QString& name, const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        service.connection().send(signal);
        roundTripToBus(service.connection());
    }
};

}  // namespace

TEST_F(ClipboardSessionEvents, SleepClearsTheClipboardBeforeTheDelayLockIsLetGo) {
    EXPECT_EQ(logind.inhibitions, QStringList{"sleep/delay"});
    rig.copyText("token", rig.editor);
    bool lockHeldWhileClearing = false;
    // The lambda has no context object, so it runs directly inside the emission and samples the
    // pipe at that moment. Sampling after the wait below could find the lock already released.
    QObject::connect(&events, &SessionEvents::aboutToSleep, [&] { lockHeldWhileClearing = logind.lockHeld(); });
    emitSignal(kLogin1Path, "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    ASSERT_TRUE(waitUntil([&] { return rig.pasteboard.formats.isEmpty(); }));
    EXPECT_TRUE(lockHeldWhileClearing);
    EXPECT_TRUE(waitUntil([&] { return !logind.lockHeld(); }));

    // Back from sleep the lock is taken again for the next time.
    emitSignal(kLogin1Path, "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
    // Waiting comes first because the new lock needs another Inhibit call. lockHeld then looks at
    // that call's pipe, not at the one released before sleep.
    ASSERT_TRUE(waitUntil([&] { return events.holdsSleepDelay(); }));
    EXPECT_TRUE(logind.lockHeld());
}

TEST_F(ClipboardSessionEvents, ScreenLockSignalsClear) {
    struct Case {
        const char* path;
        const char* interface;
        const char* name;
        QVariantList args;
    };
    const Case cases[] = {
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true}},
        {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {true}},
        {"/org/freedesktop/login1/session/_32", "org.freedesktop.login1.Session", "Lock", {}},
    };
    for (const Case& c : cases) {
        // New text goes in on each round, so an empty pasteboard has to come from this round's
        // signal and not from the one before.
        rig.copyText(QString("secret for ") + c.path, rig.editor);
        emitSignal(c.path, c.interface, c.name, c.args);
        EXPECT_TRUE(waitUntil([&] { return rig.pasteboard.formats.isEmpty(); })) << c.path;
    }
    // The screensaver going away is no lock.
    rig.copyText("kept", rig.editor);
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
    // An ignored signal leaves nothing to wait for. The round trip and the event pass give it the
    // chance to do harm before the text is checked.
    roundTripToBus();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "kept");

    // Switched off: no lock is held and signals do nothing.
    ClipboardExtrasConfiguration config = rig.extras->configuration();
    config.clearOnLock = false;
    rig.extras->setConfiguration(config);
    // Watching has to stop by the time setConfiguration returns, while the release of the lock is
    // given time to show at the pipe.
    EXPECT_FALSE(events.isWatching());
    EXPECT_TRUE(waitUntil([&] { return !logind.lockHeld(); }));
    emitSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {true});
    roundTripToBus();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "kept");
}

#include "TestClipboardSessionEvents.moc"
