// The Keyboard Shortcuts page's model reads and writes the switcher through its interface, so any
// switcher that is available takes the page's choices; a stand-in is shown with its defaults only.
#include "app/HubShortcutsModel.h"
#include "core/HotKeyManager.h"
#include "platform/Platform.h"
#include "support/FakeClipboardExtras.h"
#include "support/FakeClipboardManager.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/FakeWindowManager.h"
#include "support/FakeWindowSwitcherManager.h"
#include "windows/switcher/InertWindowSwitcherManager.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Distinct values, so a shortcut that lands in the wrong setting shows up in the checks.
constexpr VaneShortcut kAltB{11, 0x800};
constexpr VaneShortcut kAltS{1, 0x800};
constexpr VaneShortcut kCtrlSpace{49, 0x1000};
constexpr VaneShortcut kSuperTab = SwitcherSettings::kCommandTab;
}  // namespace

TEST(HubShortcutsModel, AnAvailableSwitcherShowsAndTakesThePagesChoices) {
    FakeWindowSwitcherManager switcher;
    switcher.stored.shortcut = switcher.stored.customShortcut = kAltB;
    switcher.trusted = true;
    // The three other engines may be null; the model then works with the switcher alone.
    HubShortcutsModel model(&switcher, nullptr, nullptr, nullptr);

    EXPECT_EQ(model.preset(), SwitcherShortcutPreset::custom);
    EXPECT_EQ(model.customShortcut(), kAltB);
    EXPECT_EQ(model.registered().switcher, kAltB);
    EXPECT_TRUE(model.isTrusted());

    model.setCustomShortcut(kCtrlSpace);
    model.setSearchShortcut(kAltB);
    EXPECT_EQ(switcher.stored.customShortcut, kCtrlSpace);
    EXPECT_EQ(switcher.stored.searchShortcut, kAltB);
    EXPECT_EQ(model.searchShortcut(), kAltB);

    // Choosing the command-tab preset must not erase the custom shortcut: kCtrlSpace was set
    // above, and useCustom() brings it back as the registered one.
    model.useCommandTab();
    EXPECT_EQ(model.preset(), SwitcherShortcutPreset::commandTab);
    model.useCustom();
    EXPECT_EQ(model.registered().switcher, kCtrlSpace);

    model.refreshStatus();
    EXPECT_EQ(switcher.permissionRefreshes, 1);
    EXPECT_TRUE(switcher.log.calls().contains("registerShortcuts()"));
}

// The page shows the shortcuts of four engines: a change of any of them redraws it.
TEST(HubShortcutsModel, EachEnginesChangeReachesThePage) {
    FakeWindowSwitcherManager switcher;
    FakeClipboardManager clipboard(50, false, false);
    FakeClipboardExtras extras;
    FakeWindowManager windows;
    HubShortcutsModel model(&switcher, &clipboard, &extras, &windows);
    QSignalSpy changes(&model, &ShortcutsModel::changed);
    // Held as QObject pointers, so one loop can serve four unrelated types.
    const QList<std::pair<const char*, QObject*>> engines{
        {"switcher", &switcher}, {"clipboard", &clipboard}, {"extras", &extras}, {"windows", &windows}};
    for (const auto& [name, engine] : engines) {
        const int before = changes.count();
        // The signal is found by name at run time. An engine without it would leave the count
        // unchanged and fail below. The call is direct within one thread, so the count is up to
        // date on the next line.
        QMetaObject::invokeMethod(engine, "changed");
        // Exactly one more: a missing connection gives none, a doubled one gives two.
        EXPECT_EQ(changes.count(), before + 1) << name;
    }
}

TEST(HubShortcutsModel, AStandInShowsTheDefaultsAndStoresNothing) {
    FakeDefaults defaults;
    InertWindowSwitcherManager standIn(&defaults);
    SwitcherSettings stored;
    stored.shortcut = stored.customShortcut = kAltB;
    stored.preferSystemShortcut = false;
    stored.persist(&defaults);
    // A value copy taken after the save; later writes to the defaults would not alter it, so the
    // comparison below catches them.
    const QJsonObject before = defaults.values;
    HubShortcutsModel model(&standIn, nullptr, nullptr, nullptr);

    // kAltB is what was saved, yet the page shows the command-tab preset.
    EXPECT_EQ(model.preset(), SwitcherShortcutPreset::commandTab);
    EXPECT_EQ(model.registered().switcher, kSuperTab);
    EXPECT_EQ(model.searchShortcut(), kAltS);
    EXPECT_FALSE(model.isTrusted());

    model.setCustomShortcut(kCtrlSpace);
    model.setSearchShortcut(kCtrlSpace);
    model.useCustom();
    model.refreshStatus();
    EXPECT_EQ(defaults.values, before);
    EXPECT_EQ(model.customShortcut(), SwitcherSettings{}.customShortcut);
}

// The page tells the user to free a key in the window manager's settings and refresh: Refresh
// reads those settings again, so the advice works without a restart.
TEST(HubShortcutsModel, RefreshReadsTheWindowManagersSettingsAgain) {
    FakeHotKeys keys;
    const Platform before = Platform::current();
    Platform withKeys = before;
    withKeys.hotKeys = &keys;
    Platform::install(withKeys);
    // Dropped once the fake is installed, so the shared manager used from here on works with the
    // fake keys.
    HotKeyManager::resetShared();
    {
        FakeWindowSwitcherManager switcher;
        HubShortcutsModel model(&switcher, nullptr, nullptr, nullptr);
        // Building the model must not reload by itself; only the refresh may raise the count to 1.
        EXPECT_EQ(keys.settingsReloads, 0);
        model.refreshStatus();
        EXPECT_EQ(keys.settingsReloads, 1);
        EXPECT_TRUE(switcher.log.calls().contains("registerShortcuts()"));
    }
    // keys is local to this test, so the shared manager that used it is dropped before the old
    // platform returns. The checks above are EXPECTs, which don't leave the test, so a failure
    // still gets here.
    HotKeyManager::resetShared();
    Platform::install(before);
}
