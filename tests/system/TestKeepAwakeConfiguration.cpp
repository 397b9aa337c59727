/*
 * Checks how a KeepAwakeConfiguration travels to and from JSON and the defaults store. A table of
 * JSON texts is decoded and compared with whole expected records, then a record is written, read
 * back and compared. The last test covers the gentler path: where fromJson yields nothing for a
 * bad record, load gives the default one.
 */
#include "support/FakeDefaults.h"
#include "system/keepawake/KeepAwakeConfiguration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
// Starts from the default record, so an expected value names only the fields that differ and the
// comparison still covers the rest.
KeepAwakeConfiguration with(std::function<void(KeepAwakeConfiguration&)> change) {
    KeepAwakeConfiguration c;
    change(c);
    return c;
}
}  // namespace

TEST(KeepAwakeConfiguration, DecodesEachMemberAndFallsBackWhole) {
    struct Case {
        const char* json;
        std::optional<KeepAwakeConfiguration> expected;
    };
    const KeepAwakeConfiguration d;
    const Case cases[] = {
        {"{}", d},
        {R"({"releaseDelaySeconds":0})", with([](auto& c) { c.releaseDelaySeconds = 0; })},
        {R"({"whileServersRun":true,"whileAgentsWork":true,"whileOnPower":true,"watchedApps":["org.gnome.Terminal","b"],)"
         R"("keepDisplayAwake":true,"releaseDelaySeconds":900,"lidClosed":true,"lidBatteryFloor":-3,"lidStopsOnHeat":false})",
         with([](auto& c) {
             c.whileServersRun = c.whileAgentsWork = c.whileOnPower = c.keepDisplayAwake = c.lidClosed = true;
             c.watchedApps = {"org.gnome.Terminal", "b"};
             c.releaseDelaySeconds = 900;
             // A negative floor comes back as -3: decoding checks the type of a member, not its
             // range.
             c.lidBatteryFloor = -3;
             c.lidStopsOnHeat = false;
         })},
        // null and missing take the default, the others stay
        {R"({"lidStopsOnHeat":null,"lidBatteryFloor":null,"whileOnPower":true})", with([](auto& c) { c.whileOnPower = true; })},
        // members of other names are ignored
        {R"({"colour":"red","whileServersRun":true})", with([](auto& c) { c.whileServersRun = true; })},
        // one member of the wrong type spoils the whole record
        {R"({"whileServersRun":true,"lidBatteryFloor":"20"})", std::nullopt},
        {R"({"whileOnPower":1})", std::nullopt},
        {R"({"watchedApps":["a",2]})", std::nullopt},
        {R"({"watchedApps":"a"})", std::nullopt},
        {R"({"releaseDelaySeconds":1.5})", std::nullopt},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = KeepAwakeConfiguration::fromJson(c.json);
        // Presence is compared first, and the values only when both sides have one, so a mismatch
        // is reported without reading an empty optional.
        EXPECT_EQ(decoded.has_value(), c.expected.has_value()) << c.json;
        if (decoded && c.expected) {
            EXPECT_TRUE(*decoded == *c.expected) << c.json;
        }
    }
}

TEST(KeepAwakeConfiguration, WritesAllNineMembersAndReadsThemBack) {
    const QJsonObject o = QJsonDocument::fromJson(KeepAwakeConfiguration{}.toJson()).object();
    // QJsonObject returns its keys sorted, so this list is alphabetical and a new member has to go
    // in at its sorted place.
    EXPECT_EQ(o.keys(), (QStringList{"keepDisplayAwake", "lidBatteryFloor", "lidClosed", "lidStopsOnHeat",
                                     "releaseDelaySeconds", "watchedApps", "whileAgentsWork", "whileOnPower",
                                     "whileServersRun"}));
    // toInt() gives 0 for a missing or non-numeric member, so 60 and 20 also prove that numbers
    // were written.
    EXPECT_EQ(o.value("releaseDelaySeconds").toInt(), 60);
    EXPECT_EQ(o.value("lidBatteryFloor").toInt(), 20);
    EXPECT_TRUE(o.value("lidStopsOnHeat").toBool());

    const auto c = with([](auto& c) {
        c.watchedApps = {"z", "a"};
        // Zero differs from the default of 60, so the round trip fails if 0 is taken for a missing
        // value.
        c.releaseDelaySeconds = 0;
    });
    // An empty optional never equals a record, so a failed decode fails here too.
    EXPECT_TRUE(KeepAwakeConfiguration::fromJson(c.toJson()) == c);
    // Order of the watched applications is part of the record.
    EXPECT_FALSE(with([](auto& c) { c.watchedApps = {"a", "z"}; }) == c);
}

TEST(KeepAwakeConfiguration, LoadsTheDefaultRecordFromAnythingUnreadable) {
    FakeDefaults defaults;
    EXPECT_TRUE(KeepAwakeConfiguration::load(&defaults) == KeepAwakeConfiguration{});
    defaults.setString(KeepAwakeConfiguration::defaultsKey, "not base64 data!");
    EXPECT_TRUE(KeepAwakeConfiguration::load(&defaults) == KeepAwakeConfiguration{});
    // The floor has the wrong type, so the valid whileOnPower next to it must be dropped as well.
    defaults.setData(KeepAwakeConfiguration::defaultsKey, R"({"lidBatteryFloor":"x","whileOnPower":true})");
    EXPECT_TRUE(KeepAwakeConfiguration::load(&defaults) == KeepAwakeConfiguration{});

    const auto c = with([](auto& c) { c.whileAgentsWork = true; });
    c.store(&defaults);
    EXPECT_TRUE(KeepAwakeConfiguration::load(&defaults) == c);
}
