// tolvane-test: dbus
#include "platform/linux/PortalAppearance.h"
#include "support/BusTestSupport.h"
#include "support/FakePortalSettings.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

QPalette paletteWithWindow(const QColor& window) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    return p;
}

class PortalAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::setPalette(paletteWithWindow(Qt::white)); }
    void TearDown() override {
        service.reset();
        QGuiApplication::setPalette(saved);
    }
    void startPortal() {
        service = std::make_unique<ScopedBusService>(PortalAppearance::kService,
                                                     PortalAppearance::kPath, &portal);
        ASSERT_TRUE(service->isRegistered());
    }

    QPalette saved = QGuiApplication::palette();
    FakePortalSettings portal;
    std::unique_ptr<ScopedBusService> service;
};

TEST_F(PortalAppearanceTest, FirstAnswerComesFromReadOneOrFromTheOlderRead) {
    struct Case {
        const char* name;
        bool hasReadOne;
        uint scheme;
        bool dark;
    };
    const std::vector<Case> cases = {
        {"ReadOne, prefer dark", true, 1, true},
        {"ReadOne, prefer light", true, 2, false},
        {"Read only, prefer dark", false, 1, true},
        {"Read only, prefer light", false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.hasReadOne = c.hasReadOne;
        portal.scheme = c.scheme;
        startPortal();
        {
            PortalAppearance appearance;
            QSignalSpy changed(&appearance, &SystemAppearance::changed);
            ASSERT_TRUE(waitUntil([&] { return appearance.colorScheme() == c.scheme; }));
            EXPECT_EQ(appearance.isDark(), c.dark);
            // The palette is light, so only a dark answer is a change.
            EXPECT_EQ(changed.count(), c.dark ? 1 : 0);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PortalAppearanceTest, SettingChangedUpdatesTheAnswerAndEmitsOnlyOnRealChanges) {
    portal.scheme = 2;
    startPortal();
    PortalAppearance appearance;
    ASSERT_TRUE(waitUntil([&] { return appearance.colorScheme() == 2u; }));
    QSignalSpy changed(&appearance, &SystemAppearance::changed);

    portal.change("org.freedesktop.appearance", "color-scheme", 1);
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(changed.count(), 1);

    portal.change("org.freedesktop.appearance", "contrast", 0);  // another key
    portal.change("org.gnome.desktop.interface", "color-scheme", 2);  // another namespace
    portal.change("org.freedesktop.appearance", "color-scheme", 1);  // same answer
    portal.change("org.freedesktop.appearance", "color-scheme", 2);
    // The portal's signals arrive in order: when the last one is seen the others were handled.
    ASSERT_TRUE(waitUntil([&] { return !appearance.isDark(); }));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(appearance.colorScheme(), 2u);
}

TEST_F(PortalAppearanceTest, WithoutAnAnswerThePaletteDecidesAndItsChangesAreReported) {
    struct Case {
        const char* name;
        bool withPortal;  // a portal that states no preference
    };
    for (const Case c : {Case{"no portal", false}, Case{"no preference", true}}) {
        SCOPED_TRACE(c.name);
        if (c.withPortal) startPortal();
        QGuiApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20)));
        {
            PortalAppearance appearance;
            if (c.withPortal) {
                ASSERT_TRUE(waitUntil([&] { return appearance.colorScheme() == 0u; }));
            }
            EXPECT_TRUE(appearance.isDark());

            QSignalSpy changed(&appearance, &SystemAppearance::changed);
            QGuiApplication::setPalette(paletteWithWindow(QColor(0xf0, 0xf0, 0xf0)));
            ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
            EXPECT_FALSE(appearance.isDark());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PortalAppearanceTest, PortalStartedLaterIsAskedWhenItAppears) {
    PortalAppearance appearance;
    EXPECT_FALSE(appearance.isDark());
    QSignalSpy changed(&appearance, &SystemAppearance::changed);

    portal.scheme = 1;
    startPortal();
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
