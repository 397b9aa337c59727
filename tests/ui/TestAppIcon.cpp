// tolvane-test: dbus
#include "ui/AppIcon.h"
#include "app/AppState.h"
#include "tray/StatusMenuController.h"
#include "platform/linux/PortalAppearance.h"
#include "support/BusTestSupport.h"
#include "support/FakeFeatureFactory.h"
#include "support/FakePortalSettings.h"
#include "support/FakeSystemAppearance.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Checks which picture belongs to each icon choice, and that a running hub shows the right one in
// three places: its own icon, the application's window icon and the tray icon. Pictures are
// compared as 32 by 32 ARGB32 images, because QIcon has no equality operator. The fixture stores a
// choice, builds the hub on it and lets queued work run, after which expectShown compares all
// three places with the picture loaded by name. Tests that change the system appearance run the
// queue again before they look.
QImage imageOf(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }
// Dereferences the loaded icon without checking it, so the name must be one that loads; the first
// test asserts that before it calls this.
QImage shipped(const char* name) { return imageOf(*AppIcon::loadIconImage(name)); }

// Makes several passes so that work queued by a handled event gets its turn too. It does not wait
// for anything still on its way, which is why the portal test uses waitUntil first.
void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(AppIconImages, ShippedVariantsAndTheChoicePictures) {
    for (const char* name : {"AppIcon-light", "AppIcon-dark", "AppIcon-dynamic"}) {
        const auto icon = AppIcon::loadIconImage(name);
        ASSERT_TRUE(icon) << name;
        EXPECT_FALSE(icon->pixmap(32, 32).isNull()) << name;
    }
    // A name without a picture gives an empty result, not a blank icon.
    EXPECT_FALSE(AppIcon::loadIconImage("AppIcon"));
    // If these two were equal, the comparisons in the hub tests could not tell a light icon from a
    // dark one.
    EXPECT_NE(shipped("AppIcon-light"), shipped("AppIcon-dark"));

    EXPECT_EQ(imageOf(*AppIcon::iconImage(AppIconChoice::light)), shipped("AppIcon-light"));
    EXPECT_EQ(imageOf(*AppIcon::iconImage(AppIconChoice::dark)), shipped("AppIcon-dark"));
    // The dynamic choice has a picture of its own here, while variantName resolves the same choice
    // to the light or dark name.
    EXPECT_EQ(imageOf(*AppIcon::iconImage(AppIconChoice::dynamic)), shipped("AppIcon-dynamic"));
}

TEST(AppIconImages, VariantOfEachChoice) {
    struct Case { AppIconChoice choice; bool dark; const char* name; };
    const Case cases[] = {
        {AppIconChoice::light, true, "AppIcon-light"},    {AppIconChoice::light, false, "AppIcon-light"},
        {AppIconChoice::dark, false, "AppIcon-dark"},     {AppIconChoice::dark, true, "AppIcon-dark"},
        {AppIconChoice::dynamic, true, "AppIcon-dark"},   {AppIconChoice::dynamic, false, "AppIcon-light"},
    };
    for (const Case& c : cases) EXPECT_EQ(AppIcon::variantName(c.choice, c.dark), c.name);
}

// A hub on fakes whose stored settings hold the given icon choice.
class HubIconTest : public ::testing::Test {
protected:
    // The tray was installed on the hub's panel model, so it stops before the hub is destroyed.
    // The window icon is global to the process and is cleared so that the next test cannot pass on
    // a leftover one.
    void TearDown() override {
        tray.stop();
        hub.reset();
        QGuiApplication::setWindowIcon(QIcon());
    }
    AppState& makeHub(const char* choice, SystemAppearance* appearance) {
        Platform services;
        services.appearance = appearance;
        language = std::make_unique<ScopedLanguage>("en", services);
        // Stored before the hub is constructed, so that the hub starts with this choice.
        language->defaults.setData(AppState::kSettingsKey,
                                   QJsonDocument(QJsonObject{{"appIcon", choice}}).toJson(QJsonDocument::Compact));
        hub = std::make_unique<AppState>(factory, Platform::current(), false);
        tray.install(hub->panelModel());
        drainEvents();  // the icon is applied by a task queued at construction
        return *hub;
    }
    void expectShown(const char* name) {
        EXPECT_EQ(imageOf(hub->appIcon()), shipped(name)) << name;
        EXPECT_EQ(imageOf(QGuiApplication::windowIcon()), shipped(name)) << name;
        EXPECT_EQ(imageOf(tray.trayIcon()), shipped(name)) << name;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    ScopedTempHome home;
    std::unique_ptr<ScopedLanguage> language;
    FakeFeatureFactory factory;
    StatusMenuController tray;
    std::unique_ptr<AppState> hub;
};

TEST_F(HubIconTest, DynamicChoiceFollowsTheSystemAppearance) {
    FakeSystemAppearance appearance(true);
    AppState& state = makeHub("dynamic", &appearance);
    expectShown("AppIcon-dark");
    EXPECT_TRUE(state.isSystemDarkMode());

    appearance.setDark(false);
    drainEvents();
    EXPECT_FALSE(state.isSystemDarkMode());
    expectShown("AppIcon-light");
}

TEST_F(HubIconTest, FixedChoicesIgnoreAppearanceChangesAndApplyWhenChosen) {
    FakeSystemAppearance appearance(false);
    // The choice is the opposite of the light system appearance, so a dark icon can only come from
    // the stored choice.
    AppState& state = makeHub("dark", &appearance);
    expectShown("AppIcon-dark");

    // Attached after makeHub has drained the queue, so the icon applied at startup is not counted.
    QSignalSpy applied(&state, &AppState::appIconChanged);
    appearance.setDark(true);
    appearance.setDark(false);
    drainEvents();
    EXPECT_EQ(applied.count(), 0);
    EXPECT_FALSE(state.isSystemDarkMode());

    // The icon picker stores the choice and applies it.
    VaneSettings settings = state.settings();
    settings.appIcon = AppIconChoice::light;
    state.setSettings(settings);
    // No events are drained after this call: the new icon must be in all three places when it
    // returns.
    state.applyAppIcon();
    expectShown("AppIcon-light");
}

TEST_F(HubIconTest, DynamicIconSwitchesWithTheDesktopPortalColorScheme) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    FakePortalSettings portal;
    portal.scheme = 2;  // prefer light
    // Registered before PortalAppearance is constructed, so its first query finds the fake. Being
    // declared after the portal object, the registration also ends before that object is
    // destroyed.
    ScopedBusService service(PortalAppearance::kService, PortalAppearance::kPath, &portal);
    ASSERT_TRUE(service.isRegistered());
    PortalAppearance appearance;
    // The hub is built only once the scheme has been read, so its first icon rests on the portal's
    // value.
    ASSERT_TRUE(waitUntil([&] { return appearance.colorScheme() == 2u; }));

    AppState& state = makeHub("dynamic", &appearance);
    expectShown("AppIcon-light");

    portal.change("org.freedesktop.appearance", "color-scheme", 1);  // prefer dark
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    // The change arrives in two stages, first at the appearance object and then at the hub, and
    // each is waited for.
    ASSERT_TRUE(waitUntil([&] { return state.isSystemDarkMode(); }));
    drainEvents();
    expectShown("AppIcon-dark");
}

}  // namespace
