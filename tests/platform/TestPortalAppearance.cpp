// tolvane-test: dbus
#include "platform/linux/PortalAppearance.h"
#include "support/BusTestSupport.h"
#include "support/FakePortalSettings.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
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
    // A light palette is the starting point, so a dark answer has to come from the portal or from
    // a palette the test sets itself.
    void SetUp() override { QGuiApplication::setPalette(paletteWithWindow(Qt::white)); }
    // Tests that loop over cases call this and SetUp themselves between cases, and the framework
    // calls it once more at the end; resetting an empty service is harmless. The portal leaves the
    // bus here, so the next case starts without one.
    void TearDown() override {
        service.reset();
        QGuiApplication::setPalette(saved);
    }
    // Separate from SetUp because tests first fill in what the portal will answer, and some run
    // without a portal or start it late.
    void startPortal() {
        service = std::make_unique<ScopedBusService>(PortalAppearance::kService,
                                                     PortalAppearance::kPath, &portal);
        ASSERT_TRUE(service->isRegistered());
    }

    // Initialised while the fixture is constructed, before SetUp paints the window white, so this
    // is the palette from outside the test.
    QPalette saved = QGuiApplication::palette();
    FakePortalSettings portal;
    // Declared after portal, which it is given a pointer to: members are destroyed in reverse
    // order, so the registration goes before the object it serves.
    std::unique_ptr<ScopedBusService> service;
};

TEST_F(PortalAppearanceTest, FirstAnswerComesFromReadOneOrFromTheOlderRead) {
    struct Case {
        const char* name;
        bool hasReadOne;
        uint scheme;
        bool dark;
    };
    // In the portal's scheme 1 asks for dark and 2 for light. With hasReadOne false the answer has
    // to come through the older Read call.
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
            // Lives in a block of its own so that it is gone before TearDown removes the portal
            // and changes the palette, which it would otherwise react to.
            PortalAppearance appearance;
            QSignalSpy changed(&appearance, &SystemAppearance::changed);
            // Waits for the scheme rather than for isDark(): in the light cases isDark() is false
            // from the start and would not show that the answer has arrived.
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
    // Attached after the first answer, so the counts below cover later changes alone.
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
    // One for the switch to dark and one for the switch back; the three signals in between add
    // nothing.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(appearance.colorScheme(), 2u);
}

TEST_F(PortalAppearanceTest, WithoutAnAnswerThePaletteDecidesAndItsChangesAreReported) {
    struct Case {
        const char* name;
        bool withPortal;  // a portal that states no preference
    };
    // A portal that answers 0 has no preference, which must leave the decision to the palette just
    // as having no portal does.
    for (const Case c : {Case{"no portal", false}, Case{"no preference", true}}) {
        SCOPED_TRACE(c.name);
        if (c.withPortal) startPortal();
        QGuiApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20)));
        {
            PortalAppearance appearance;
            // Without this wait the check below could run before the portal has answered, and the
            // case would be no different from the one without a portal.
            if (c.withPortal) {
                ASSERT_TRUE(waitUntil([&] { return appearance.colorScheme() == 0u; }));
            }
            EXPECT_TRUE(appearance.isDark());

            QSignalSpy changed(&appearance, &SystemAppearance::changed);
            // Moves the window colour from dark to light while the object exists, so it has to
            // notice the palette change by itself.
            QGuiApplication::setPalette(paletteWithWindow(QColor(0xf0, 0xf0, 0xf0)));
            ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
            EXPECT_FALSE(appearance.isDark());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PortalAppearanceTest, PortalStartedLaterIsAskedWhenItAppears) {
    // Created while the service name has no owner, so its first reads cannot be answered; the
    // white palette gives the light answer below.
    PortalAppearance appearance;
    EXPECT_FALSE(appearance.isDark());
    QSignalSpy changed(&appearance, &SystemAppearance::changed);

    portal.scheme = 1;
    // Registering the name is the sole event here. The portal sends no SettingChanged, so the
    // object must ask again when the name appears.
    startPortal();
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace

namespace {

using Values = QMap<QPair<QString, QString>, QVariant>;
const QPair<QString, QString> kContrast{"org.freedesktop.appearance", "contrast"};
const QPair<QString, QString> kReducedMotion{"org.freedesktop.appearance", "reduced-motion"};
// This key has the opposite sense to reduced-motion: false is what asks for less motion.
const QPair<QString, QString> kAnimations{"org.gnome.desktop.interface", "enable-animations"};

// Asks the portal once more on the connection PortalAppearance uses and waits for the answer:
// the portal answers in order, so the replies to the earlier reads have arrived too. Twice,
// for the Read that follows a refused ReadOne.
void drainPortalAnswers() {
    for (int round = 0; round < 2; ++round) {
        auto call = QDBusMessage::createMethodCall(PortalAppearance::kService, PortalAppearance::kPath,
                                                   PortalAppearance::kInterface, "Read");
        call << QString("org.freedesktop.appearance") << QString("color-scheme");
        // sessionBus() hands out one connection shared by the whole process, which is what puts
        // this call in line behind the earlier reads.
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
        ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        // A finished call does not mean that the handlers of the replies before it have run; these
        // passes give them the chance.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
}

TEST_F(PortalAppearanceTest, AccessibilityWishesFromTheFirstAnswers) {
    struct Case {
        const char* name;
        bool hasReadOne;
        Values values;
        bool reduceMotion;
        bool increasedContrast;
    };
    // A value counts when both its type and its number fit. Contrast 1 is the wish for more and 2
    // is ignored; enable-animations as the number 0 is not the boolean false, so it asks for
    // nothing.
    const std::vector<Case> cases = {
        {"nothing published", true, {}, false, false},
        {"higher contrast", true, {{kContrast, 1u}}, false, true},
        {"higher contrast, Read only", false, {{kContrast, 1u}}, false, true},
        {"animations off", true, {{kAnimations, false}}, true, false},
        {"animations off, Read only", false, {{kAnimations, false}}, true, false},
        {"reduced motion", true, {{kReducedMotion, 1u}}, true, false},
        {"no preferences", true, {{kContrast, 0u}, {kReducedMotion, 0u}, {kAnimations, true}}, false, false},
        {"unknown contrast value", true, {{kContrast, 2u}}, false, false},
        {"animations of the wrong type", true, {{kAnimations, 0u}}, false, false},
        {"both", true, {{kContrast, 1u}, {kAnimations, false}}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.hasReadOne = c.hasReadOne;
        // The same fake portal serves each case, so its values are replaced as a whole and nothing
        // is left over from the case before.
        portal.values = c.values;
        startPortal();
        {
            PortalAppearance appearance;
            QSignalSpy wishes(&appearance, &SystemAppearance::accessibilityChanged);
            QSignalSpy dark(&appearance, &SystemAppearance::changed);
            drainPortalAnswers();
            EXPECT_EQ(appearance.reduceMotion(), c.reduceMotion);
            EXPECT_EQ(appearance.increasedContrast(), c.increasedContrast);
            EXPECT_FALSE(appearance.reduceTransparency());  // no portal key for it
            // Each answer that changes a wish is announced.
            EXPECT_EQ(wishes.count(), int(c.reduceMotion) + int(c.increasedContrast));
            // Accessibility answers must stay off the signal for dark and light, or listeners
            // would redo their colours for nothing.
            EXPECT_EQ(dark.count(), 0);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PortalAppearanceTest, AccessibilityChangesAreHeardAndAnnouncedOnlyWhenAWishChanges) {
    startPortal();
    PortalAppearance appearance;
    // Scheme 0 shows that the portal has been heard before the spies are attached and the first
    // change is published.
    ASSERT_TRUE(waitUntil([&] { return appearance.colorScheme() == 0u; }));
    QSignalSpy wishes(&appearance, &SystemAppearance::accessibilityChanged);
    QSignalSpy dark(&appearance, &SystemAppearance::changed);

    portal.publish(kContrast.first, kContrast.second, 1u);
    ASSERT_TRUE(waitUntil([&] { return appearance.increasedContrast(); }));
    EXPECT_EQ(wishes.count(), 1);

    portal.publish(kAnimations.first, kAnimations.second, false);
    ASSERT_TRUE(waitUntil([&] { return appearance.reduceMotion(); }));
    EXPECT_EQ(wishes.count(), 2);

    // Either key asks for less motion: one going back leaves the wish standing.
    portal.publish(kReducedMotion.first, kReducedMotion.second, 1u);
    // Animations are back on, but reduced-motion is still 1, so reduceMotion() stays true and
    // nothing is announced.
    portal.publish(kAnimations.first, kAnimations.second, true);
    portal.publish("org.gnome.desktop.interface", "contrast", 0u);  // another namespace
    portal.publish(kContrast.first, kContrast.second, 1u);          // same answer
    portal.publish(kReducedMotion.first, kReducedMotion.second, 0u);
    // Of the five messages the last one alone can end the wish, and they arrive in order, so the
    // four before it have been handled by then.
    ASSERT_TRUE(waitUntil([&] { return !appearance.reduceMotion(); }));
    // Contrast on, motion reduced, motion restored: three announcements for seven published
    // values.
    EXPECT_EQ(wishes.count(), 3);
    // Would be false if the contrast key of the other namespace had been taken for the portal's
    // own.
    EXPECT_TRUE(appearance.increasedContrast());
    EXPECT_EQ(dark.count(), 0);
}

}  // namespace
