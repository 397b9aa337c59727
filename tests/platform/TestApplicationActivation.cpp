// tolvane-test: dbus
// Bringing a running application forward through its D-Bus activation interface: only an
// application that owns its name on the bus is asked, and nothing is started for one that does not.
#include "platform/linux/XdgApplicationDirectory.h"
#include "support/BusTestSupport.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {

class FakeApplication : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    int activations = 0;
public slots:
    void Activate(const QVariantMap&) { ++activations; }
};

struct Activation : ::testing::Test {
    QTemporaryDir data;

    void SetUp() override {
        QDir().mkpath(data.path() + "/applications");
        QFile file(data.path() + "/applications/org.example.Editor.desktop");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nDBusActivatable=true\n");
    }

    // Called off the main thread, as the focus executor does; the fake answers on this one.
    bool activateRunning(XdgApplicationDirectory& directory, const QString& id) {
        QFuture<bool> result = QtConcurrent::run([&directory, id] { return directory.activateRunning(id); });
        EXPECT_TRUE(waitUntil([&] { return result.isFinished(); }, 10000));
        return result.result();
    }
};

TEST_F(Activation, AsksTheRunningApplicationThroughItsBusName) {
    FakeApplication editor;
    ScopedBusService service("org.example.Editor", "/org/example/Editor", &editor);
    ASSERT_TRUE(service.isRegistered());
    XdgApplicationDirectory directory({data.path()});
    EXPECT_TRUE(activateRunning(directory, "org.example.Editor"));
    EXPECT_EQ(editor.activations, 1);
}

TEST_F(Activation, AnApplicationNotOnTheBusIsNotStarted) {
    XdgApplicationDirectory directory({data.path()});
    EXPECT_FALSE(activateRunning(directory, "org.example.Editor"));
}

}  // namespace

#include "TestApplicationActivation.moc"
