/*
 * Covers how the glass configuration is read from and written to a single defaults key holding a
 * JSON object. LiquidGlassSettings takes the stored text when it is constructed and then answers
 * from memory, while setConfiguration() writes it back. A component's final state follows from the
 * enabled and advanced flags together with its own entry.
 */
#include "core/LiquidGlassSettings.h"
#include "support/FakeDefaults.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(LiquidGlass, StoredFormsAndTheComponentRule) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool switcher, panel, clipboard, animate;
    };
    // enabled is the master switch: without it every component is off. Component entries count
    // only with advanced set, and one that is absent is on, as the clipboard is in the third case.
    // One value of the wrong type discards the whole object, so the false animateSwitcher in the
    // fifth case is lost and the default of true applies.
    const QList<Case> cases = {
        {"nothing stored", std::nullopt, false, false, false, true},
        {"only enabled", R"({"enabled":true})", true, true, true, true},
        {"advanced, panel off", R"({"enabled":true,"advanced":true,"components":{"menuPanel":false}})", true, false, true, true},
        {"advanced but disabled", R"({"enabled":false,"advanced":true,"components":{"menuPanel":true}})", false, false, false, true},
        {"mistyped key rejects all", R"({"enabled":"yes","animateSwitcher":false})", false, false, false, true},
        {"mistyped component rejects all", R"({"enabled":true,"components":{"clipboard":1}})", false, false, false, true},
        {"not an object", "[true]", false, false, false, true},
        {"animation off", R"({"animateSwitcher":false})", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDefaults defaults;
        if (c.stored) defaults.setData(LiquidGlassSettings::kKey, *c.stored);
        LiquidGlassSettings settings(&defaults);
        const LiquidGlassConfiguration& config = settings.configuration();
        EXPECT_EQ(config.isEnabled(GlassComponent::windowSwitcher), c.switcher);
        EXPECT_EQ(config.isEnabled(GlassComponent::menuPanel), c.panel);
        EXPECT_EQ(config.isEnabled(GlassComponent::clipboard), c.clipboard);
        EXPECT_EQ(config.animateSwitcher, c.animate);
        // Reading never writes.
        EXPECT_EQ(defaults.data(LiquidGlassSettings::kKey), c.stored);
    }
}

TEST(LiquidGlass, EveryAssignmentStoresAndUnknownComponentsSurvive) {
    FakeDefaults defaults;
    defaults.setData(LiquidGlassSettings::kKey, R"({"enabled":true,"advanced":true,"components":{"future":false}})");
    LiquidGlassSettings settings(&defaults);
    // With the stored text gone, its return below proves that assigning an unchanged configuration
    // still writes.
    defaults.remove(LiquidGlassSettings::kKey);

    LiquidGlassConfiguration config = settings.configuration();
    settings.setConfiguration(config);  // unchanged, stored anyway
    ASSERT_TRUE(defaults.data(LiquidGlassSettings::kKey));

    config.advanced = false;
    settings.setConfiguration(config);
    config.advanced = true;
    settings.setConfiguration(config);
    LiquidGlassSettings reread(&defaults);
    EXPECT_EQ(reread.configuration(), config);
    // The default is true, so false can come only from the stored entry of a component this
    // program does not know.
    EXPECT_EQ(reread.configuration().components.value("future", true), false);
    EXPECT_TRUE(reread.configuration().isEnabled(GlassComponent::menuPanel));

    EXPECT_EQ(GlassComponents::fromRawValue("menuPanel"), GlassComponent::menuPanel);
    // Raw names are matched with their letter case.
    EXPECT_FALSE(GlassComponents::fromRawValue("MenuPanel"));
    for (GlassComponent c : GlassComponents::allCases())
        EXPECT_EQ(GlassComponents::fromRawValue(GlassComponents::rawValue(c)), c);
}
