// Runs without a session bus: every service must still be usable and do nothing harmful.
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/linux/DBusDistributedCenter.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/PortalAppearance.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(LinuxPlatform, InstallsItsServicesAndTakesThemOutAgain) {
    ScopedTempHome home;
    {
        // The platform lives in this inner block so that its destructor has run before the last
        // two checks: the pointers in Platform::current() must be null again, not left pointing at
        // services that are gone.
        LinuxPlatform platform;
        const Platform& current = Platform::current();
        EXPECT_EQ(current.defaults, &platform.defaults());
        EXPECT_EQ(current.distributed, &platform.distributed());
        EXPECT_EQ(current.notifications, &platform.notifications());
        EXPECT_EQ(current.appearance, &platform.appearance());
        EXPECT_EQ(current.hotKeys, &platform.hotKeys());
        EXPECT_EQ(current.loginItem, &platform.loginItem());

        current.defaults->setString("Tolvane.appLanguage", "pl");
        // The file is looked for right after setString returns, with no event loop run in between,
        // so it has to be on disk by then.
        EXPECT_TRUE(QFile::exists(Paths::configDir() + "/defaults.json"));
    }
    EXPECT_EQ(Platform::current().defaults, nullptr);
    EXPECT_EQ(Platform::current().appearance, nullptr);
}

TEST(LinuxPlatform, WithoutASessionBusPostsAndNotificationsDoNothing) {
    ScopedTempHome home;
    // A precondition for the rest: with a connected bus the calls below would not take the path
    // this test is about, so it stops here.
    ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
    LinuxPlatform platform;

    QSignalSpy received(&platform.distributed(), &DistributedCenter::received);
    platform.distributed().post("tolvane.openPreferences", {{"tab", "Window Switcher"}});
    EXPECT_EQ(received.count(), 0);

    auto& notifications = platform.notifications();
    notifications.registerCategories({"tolvane.app-leftovers"});
    notifications.deliver({"id", "Title", "Body", "tolvane.app-leftovers", {}, {}, false, {}});
    notifications.removeDelivered({"id"});
    notifications.removeAllDelivered();
    EXPECT_TRUE(notifications.deliveredIdentifiers().isEmpty());
}

TEST(LinuxPlatform, WithoutAPortalTheAppearanceFollowsThePalette) {
    // The palette belongs to the whole application. It is put back at the end, or later tests in
    // this process would start out dark.
    const QPalette saved = QGuiApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);

    PortalAppearance appearance;
    EXPECT_TRUE(appearance.isDark());
    // No scheme is reported, so the dark answer above can come from the palette alone.
    EXPECT_FALSE(appearance.colorScheme());

    QGuiApplication::setPalette(saved);
}

}  // namespace
