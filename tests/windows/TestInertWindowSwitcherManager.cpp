// The stand-in switcher grabs nothing, but what is chosen for it is stored, so a later session
// with a window server starts with it.
#include "support/FakeDefaults.h"
#include "windows/switcher/InertWindowSwitcherManager.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
constexpr VaneShortcut kAltB{11, 0x800};
constexpr VaneShortcut kCtrlSpaceKeys{49, 0x1000};
constexpr VaneShortcut kSuperTab = SwitcherSettings::kCommandTab;
constexpr VaneShortcut kSuperShiftTab{48, 0x100 | 0x200};

struct RecordedCase {
    const char* name;
    VaneShortcut recorded;
    VaneShortcut shortcut;        // stored as the switcher's shortcut
    VaneShortcut customShortcut;  // stored in the custom slot
    SwitcherShortcutPreset preset;
};

class StandInRecords : public ::testing::TestWithParam<RecordedCase> {};
}  // namespace

TEST_P(StandInRecords, ARecordedShortcutIsStored) {
    const RecordedCase& c = GetParam();
    FakeDefaults defaults;
    InertWindowSwitcherManager standIn(&defaults);
    QSignalSpy changed(&standIn, &WindowSwitcherManager::changed);
    standIn.useCustomShortcut();

    standIn.setCustomShortcut(c.recorded);
    const SwitcherSettings loaded = SwitcherSettings::load(&defaults);
    EXPECT_EQ(loaded.shortcut, c.shortcut);
    EXPECT_EQ(loaded.customShortcut, c.customShortcut);
    EXPECT_EQ(loaded.preset(), c.preset);
    EXPECT_EQ(loaded.preferSystemShortcut, c.preset == SwitcherShortcutPreset::commandTab);
    EXPECT_EQ(changed.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandInRecords,
    ::testing::Values(RecordedCase{"Custom", kAltB, kAltB, kAltB, SwitcherShortcutPreset::custom},
                      // Super+Tab (Shift aside) is the take-over; the custom slot keeps its shortcut.
                      RecordedCase{"SuperShiftTab", kSuperShiftTab, kSuperTab, SwitcherSettings::kOptionTab,
                                   SwitcherShortcutPreset::commandTab}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandInSwitcher, SearchShortcutIsStoredAndNothingWithoutStorage) {
    FakeDefaults defaults;
    InertWindowSwitcherManager standIn(&defaults);
    standIn.setSearchShortcut(kCtrlSpaceKeys);
    EXPECT_EQ(SwitcherSettings::load(&defaults).searchShortcut, kCtrlSpaceKeys);

    InertWindowSwitcherManager withoutStorage;
    withoutStorage.setSearchShortcut(kCtrlSpaceKeys);
    withoutStorage.setCustomShortcut(kAltB);
    EXPECT_EQ(withoutStorage.settings(), SwitcherSettings{});
}
