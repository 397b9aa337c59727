// tolvane-test: dbus
// The watch of GSettings changes against a real dconf writer, started on demand on a private
// session bus: gsettings writes as a user does, and dconf announces each change there.
#include "platform/linux/DconfSettingsWatch.h"
#include "platform/linux/WindowManagerBindings.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {
bool writeThroughDconf(const QStringList& arguments) {
    QProcess gsettings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    gsettings.setProcessEnvironment(environment);
    gsettings.start(QStringLiteral("/usr/bin/gsettings"), arguments);
    return gsettings.waitForFinished(scaledWaitMs(30000)) && gsettings.exitStatus() == QProcess::NormalExit &&
           gsettings.exitCode() == 0;
}
}  // namespace

// Only keys of the watched paths are told, each change once it is written, a reset too. dconf tells changes on the bus in the order they were written,
// so a change told after one not told shows the first was heard and let go.
TEST(DconfSettingsWatch, ChangesOfTheWatchedKeysAreToldAndNoOthers) {
    DconfSettingsWatch watch;
    int changes = 0;
    QObject::connect(&watch, &SettingsWatch::changed, [&] { ++changes; });
    watch.watch(WindowManagerBindings::pathsFor(QStringLiteral("Mutter")));

    ASSERT_TRUE(writeThroughDconf({"set", "org.gnome.desktop.interface", "cursor-size", "32"}));
    ASSERT_TRUE(writeThroughDconf({"set", "org.gnome.mutter", "overlay-key", "''"}));
    ASSERT_TRUE(waitUntil([&] { return changes >= 1; }, 10000)) << "dconf's change never arrived";
    ASSERT_TRUE(writeThroughDconf({"set", "org.gnome.desktop.wm.keybindings", "switch-applications", "['<Alt>Tab']"}));
    ASSERT_TRUE(waitUntil([&] { return changes >= 2; }, 10000));
    ASSERT_TRUE(writeThroughDconf({"reset", "org.gnome.mutter", "overlay-key"}));
    ASSERT_TRUE(waitUntil([&] { return changes >= 3; }, 10000));
    EXPECT_EQ(changes, 3);
}
