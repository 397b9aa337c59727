// The switcher's stored settings: defaults, unreadable values, the move of an older single
// shortcut into the custom slot and the Command-Tab mode left with another shortcut.
#include "support/FakeDefaults.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonValue stored(const VaneShortcut& s) {
    return QString::fromLatin1(QJsonDocument(toJson(s)).toJson(QJsonDocument::Compact).toBase64());
}

constexpr VaneShortcut kCmdTabKeys{48, 0x100};
constexpr VaneShortcut kCmdShiftTab{48, 0x300};
constexpr VaneShortcut kOptTabKeys{48, 0x800};
constexpr VaneShortcut kOptSpace{49, 0x800};
constexpr VaneShortcut kCtrlTab{48, 0x1000};

struct LoadCase {
    const char* name;
    QJsonObject values;
    VaneShortcut shortcut;
    VaneShortcut custom;
    bool preferSystem;
    std::optional<bool> storedPreferSystem;  // what ends up under the key
};

class SwitcherSettingsLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SwitcherSettingsLoad, ReadsAndMigrates) {
    const LoadCase& c = GetParam();
    FakeDefaults defaults;
    defaults.values = c.values;
    const SwitcherSettings s = SwitcherSettings::load(&defaults);
    EXPECT_EQ(s.shortcut, c.shortcut);
    EXPECT_EQ(s.customShortcut, c.custom);
    EXPECT_EQ(s.preferSystemShortcut, c.preferSystem);
    EXPECT_EQ(defaults.boolean("WindowSwitcher.preferSystemShortcut"), c.storedPreferSystem);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitcherSettingsLoad,
    ::testing::Values(
        LoadCase{"FreshInstall", {}, kCmdTabKeys, kOptTabKeys, true, std::nullopt},
        LoadCase{"OlderSingleShortcutMovesIntoCustomSlot",
                 {{"WindowSwitcher.shortcut", stored(kOptSpace)}, {"WindowSwitcher.preferSystemShortcut", true}},
                 kOptSpace, kOptSpace, false, false},
        LoadCase{"StoredCustomCommandTabIsIgnored",
                 {{"WindowSwitcher.customShortcut", stored(kCmdShiftTab)}}, kCmdTabKeys, kOptTabKeys, true, std::nullopt},
        LoadCase{"StoredCustomKeptBesideCommandTabMode",
                 {{"WindowSwitcher.customShortcut", stored(kCtrlTab)}, {"WindowSwitcher.shortcut", stored(kCmdTabKeys)}},
                 kCmdTabKeys, kCtrlTab, true, std::nullopt},
        LoadCase{"CustomModeKeepsItsShortcut",
                 {{"WindowSwitcher.shortcut", stored(kCtrlTab)},
                  {"WindowSwitcher.customShortcut", stored(kOptTabKeys)},
                  {"WindowSwitcher.preferSystemShortcut", false}},
                 kCtrlTab, kOptTabKeys, false, false},
        LoadCase{"UnreadableShortcutKeepsDefault",
                 {{"WindowSwitcher.shortcut", QString::fromLatin1(QByteArray("{\"keyCode\":-4}").toBase64())},
                  {"WindowSwitcher.preferSystemShortcut", "yes"}},
                 kCmdTabKeys, kOptTabKeys, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitcherSettings, OtherKeysFallBackAndRoundTrip) {
    FakeDefaults defaults;
    defaults.values = {{"WindowSwitcher.layout", "Vertical"},
                       {"WindowSwitcher.iconStyle", "original"},
                       {"WindowSwitcher.enabled", false},
                       {"WindowSwitcher.minimized", 3},
                       {"WindowSwitcher.typeToSearch", "no"}};
    SwitcherSettings s = SwitcherSettings::load(&defaults);
    EXPECT_EQ(s.layout, WindowSwitcherLayout::horizontal);  // only exactly "vertical"
    EXPECT_EQ(s.iconStyle, SwitcherIconStyle::original);
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.includeMinimized);
    EXPECT_TRUE(s.typeToSearch);

    s.searchShortcut = {1, 0x1000};
    s.includeMinimized = false;
    s.persist(&defaults);
    SwitcherSettings::storeLayout(&defaults, WindowSwitcherLayout::vertical);
    const SwitcherSettings again = SwitcherSettings::load(&defaults);
    EXPECT_EQ(again.searchShortcut, (VaneShortcut{1, 0x1000}));
    EXPECT_FALSE(again.includeMinimized);
    EXPECT_EQ(again.layout, WindowSwitcherLayout::vertical);
    // The shortcut keeps its JSON form under its key.
    const auto blob = defaults.data("WindowSwitcher.search");
    ASSERT_TRUE(blob);
    EXPECT_EQ(QJsonDocument::fromJson(*blob).object(), (QJsonObject{{"keyCode", 1}, {"modifiers", 0x1000}}));
}

TEST(SwitcherSettings, PresetIsCommandTabOnlyWithTheSystemShortcutPreferred) {
    SwitcherSettings s;
    EXPECT_EQ(s.preset(), SwitcherShortcutPreset::commandTab);
    s.preferSystemShortcut = false;
    EXPECT_EQ(s.preset(), SwitcherShortcutPreset::custom);
    s.preferSystemShortcut = true;
    s.shortcut = kCmdShiftTab;
    EXPECT_EQ(s.preset(), SwitcherShortcutPreset::custom);
    EXPECT_TRUE(SwitcherSettings::isCommandTab(kCmdShiftTab));
    EXPECT_FALSE(SwitcherSettings::isCommandTab({48, 0x1100}));
}

}  // namespace
