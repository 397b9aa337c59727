// tolvane-test: dbus
#include "preferences/views/LiquidGlassPreferences.h"
#include "ui/VaneStyle.h"
#include "platform/linux/PortalAppearance.h"
#include "support/BusTestSupport.h"
#include "support/FakePortalSettings.h"
#include "support/FakeWindowSwitcherManager.h"
#include "support/HubTest.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class DesktopAccessibility : public HubTest {
protected:
    // VaneStyle keeps the accessibility value statically, so it outlives the fixture. It is
    // cleared last, so that nothing set during the base teardown carries into the next test.
    void TearDown() override {
        HubTest::TearDown();
        VaneStyle::setAccessibility({});
    }
};

}  // namespace

TEST_F(DesktopAccessibility, HubHandsTheDesktopsWishesToTheSurfaces) {
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "development preview" : "normal start");
        VaneStyle::setAccessibility({.reduceMotion = true});  // left over from before
        appearance.setReduceTransparency(true);
        makeHub(preview);
        // The leftover reduceMotion must be gone: the hub replaces the whole value with the
        // desktop's and doesn't merge the two.
        EXPECT_EQ(VaneStyle::accessibility(), (VaneAccessibility{.reduceTransparency = true}));

        // Watching starts after the hub is made, so its first hand-over isn't counted: two setter
        // calls, two announcements.
        QSignalSpy announced(&VaneStyle::notifier(), &VaneStyleSignals::accessibilityChanged);
        appearance.setIncreasedContrast(true);
        appearance.setReduceMotion(true);
        EXPECT_EQ(VaneStyle::accessibility(), (VaneAccessibility{true, true, true}));
        EXPECT_EQ(announced.count(), 2);

        // The hub goes first, so resetting the desktop's wishes reaches no live hub and the second
        // round starts with all three off.
        hub.reset();
        appearance.setReduceTransparency(false);
        appearance.setIncreasedContrast(false);
        appearance.setReduceMotion(false);
    }
}

TEST_F(DesktopAccessibility, GlassPageShowsTheReducedTransparencyNoticeWhenTheDesktopAsks) {
    makeHub();
    FakeWindowSwitcherManager switcher;
    LiquidGlassSettings settings(&defaults);
    LiquidGlassPreferences page(settings, &switcher);
    page.show();
    QWidget* notice = page.reduceTransparencyNotice();
    // isVisibleTo asks whether the notice would show with its page, whatever the state of the
    // window on screen.
    EXPECT_FALSE(notice->isVisibleTo(&page));
    appearance.setReduceTransparency(true);
    EXPECT_TRUE(notice->isVisibleTo(&page));
    appearance.setReduceTransparency(false);
    EXPECT_FALSE(notice->isVisibleTo(&page));
}

TEST_F(DesktopAccessibility, WishesTravelFromThePortalThroughTheHub) {
    FakePortalSettings portal;
    portal.values.insert({"org.freedesktop.appearance", "contrast"}, 1u);
    // This setting has the opposite sense: animations off must arrive as reduceMotion on.
    portal.values.insert({"org.gnome.desktop.interface", "enable-animations"}, false);
    ScopedBusService service(PortalAppearance::kService, PortalAppearance::kPath, &portal);
    ASSERT_TRUE(service.isRegistered());
    PortalAppearance desktop;
    Platform services = Platform::current();
    services.appearance = &desktop;
    // Installed before makeHub, so that the hub finds the portal-backed appearance when it is
    // built.
    Platform::install(services);
    makeHub();

    // Portal values arrive over the bus, so the test waits for them and doesn't read at once.
    ASSERT_TRUE(waitUntil([] { return VaneStyle::accessibility().increasedContrast; }));
    ASSERT_TRUE(waitUntil([] { return VaneStyle::accessibility().reduceMotion; }));
    EXPECT_FALSE(VaneStyle::accessibility().reduceTransparency);

    portal.publish("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(waitUntil([] { return !VaneStyle::accessibility().reduceMotion; }));
    portal.publish("org.freedesktop.appearance", "contrast", 0u);
    ASSERT_TRUE(waitUntil([] { return !VaneStyle::accessibility().increasedContrast; }));
    // The hub is destroyed while desktop, the local object it listens to, still exists.
    hub.reset();
}
