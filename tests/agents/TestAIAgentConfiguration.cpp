/*
 * Checks how the agent configuration is read from and written to stored JSON, and which edits call
 * for a restart of the watching. Each test, and each row of the decoding table, uses its own
 * FakeDefaults, so no stored state carries over. The decoding rows separate damage that costs one
 * list from damage that discards the whole record.
 */
#include "agents/AIAgentConfiguration.h"
#include "support/FakeDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
void store(FakeDefaults& d, const QByteArray& json) { d.setData(AIAgentConfiguration::kDefaultsKey, json); }
}  // namespace

TEST(AIAgentConfiguration, FreshInstallIsOffWithEverythingElseOn) {
    FakeDefaults defaults;
    const auto c = AIAgentConfiguration::load(defaults);
    EXPECT_FALSE(c.enabled);
    EXPECT_TRUE(c.claudeEnabled && c.codexEnabled && c.geminiEnabled && c.showInMenu && c.showInSwitcher
                && c.notifyOnFinish && c.showBanner && c.playSound);
    EXPECT_EQ(c.minimumTaskSeconds, 20);
    EXPECT_EQ(c.enabledKinds().size(), 3);
    // Loading must not store the defaults it falls back to.
    EXPECT_EQ(defaults.writes, 0);
}

TEST(AIAgentConfiguration, StoredJsonDecodesLeniently) {
    // The columns extra and hidden are list sizes. A rejected record shows as the defaults false,
    // true, 20, 0, 0, which is why the row with "yes" expects the banner on although its JSON
    // turns it off.
    struct Case { const char* json; bool enabled; bool showBanner; int minimum; int extra; int hidden; };
    const Case cases[] = {
        // an older version without the banner and sound switches
        {R"({"enabled":true,"minimumTaskSeconds":45,"playSound":null})", true, true, 45, 0, 0},
        // one bad added account empties that list only
        {R"({"enabled":true,"showBanner":false,"extraAccounts":[{"kind":"codex","path":"/a"},{"kind":"cursor","path":"/b"}],"hiddenAccounts":["codex:default"]})",
         true, false, 20, 0, 1},
        {R"({"enabled":true,"extraAccounts":[{"kind":"claude","path":"/w"}],"unknown":1})", true, true, 20, 1, 0},
        // a wrong type anywhere else rejects the whole record
        {R"({"enabled":"yes","showBanner":false})", false, true, 20, 0, 0},
        {R"({"enabled":true,"minimumTaskSeconds":2.5})", false, true, 20, 0, 0},
        {R"({"enabled":true,"hiddenAccounts":[1]})", false, true, 20, 0, 0},
        {R"(not json)", false, true, 20, 0, 0},
    };
    for (const auto& c : cases) {
        FakeDefaults defaults;
        store(defaults, c.json);
        const auto config = AIAgentConfiguration::load(defaults);
        EXPECT_EQ(config.enabled, c.enabled) << c.json;
        EXPECT_EQ(config.showBanner, c.showBanner) << c.json;
        EXPECT_EQ(config.minimumTaskSeconds, c.minimum) << c.json;
        EXPECT_EQ(config.extraAccounts.size(), c.extra) << c.json;
        EXPECT_EQ(config.hiddenAccounts.size(), c.hidden) << c.json;
    }
}

TEST(AIAgentConfiguration, SavesEveryKeyAndLoadsItBack) {
    AIAgentConfiguration c;
    // These values differ from the defaults, so a field lost on the way would break the comparison
    // after loading.
    c.enabled = true;
    c.codexEnabled = false;
    c.minimumTaskSeconds = 90;
    c.extraAccounts = {{AIAgentKind::Claude, "/home/dev/work-claude"}};
    c.hiddenAccounts = {"gemini:default"};
    FakeDefaults defaults;
    c.save(defaults);
    EXPECT_EQ(AIAgentConfiguration::load(defaults), c);
    const QJsonObject stored = QJsonDocument::fromJson(*defaults.data(AIAgentConfiguration::kDefaultsKey)).object();
    // Nine switches, the minimum time and two lists make 12 keys, so fields left at their defaults
    // are written too. A new stored field changes this count.
    EXPECT_EQ(stored.size(), 12);
    // The kind is stored as text; changing that spelling would make existing records unreadable as
    // this kind.
    EXPECT_EQ(stored.value("extraAccounts").toArray().at(0).toObject().value("kind"), "claude");
    // Hiding gemini:default leaves the Gemini kind enabled; only the switched-off Codex drops out.
    EXPECT_EQ(c.enabledKinds(), (QSet<AIAgentKind>{AIAgentKind::Claude, AIAgentKind::Gemini}));
}

TEST(AIAgentConfiguration, OnlyChangesOfWhatIsWatchedRestart) {
    AIAgentConfiguration base;
    base.enabled = true;
    base.hiddenAccounts = {"a", "b"};
    auto changed = [&](auto edit) {
        // Each edit starts from a fresh copy of base, so the cases do not build on one another.
        AIAgentConfiguration c = base;
        edit(c);
        return AIAgentConfiguration::needsRestart(base, c);
    };
    EXPECT_FALSE(changed([](auto&) {}));
    EXPECT_FALSE(changed([](auto& c) { c.playSound = false; }));
    EXPECT_FALSE(changed([](auto& c) { c.minimumTaskSeconds = 5; }));
    EXPECT_FALSE(changed([](auto& c) { c.showInMenu = false; }));
    EXPECT_TRUE(changed([](auto& c) { c.enabled = false; }));
    EXPECT_TRUE(changed([](auto& c) { c.geminiEnabled = false; }));
    // The same two ids in another order count as a change, as the lists are compared in order.
    EXPECT_TRUE(changed([](auto& c) { c.hiddenAccounts = {"b", "a"}; }));
    EXPECT_TRUE(changed([](auto& c) { c.extraAccounts.append({AIAgentKind::Codex, "/x"}); }));
}
