// tolvane-test: display
// A window manager that replaces the running one after the program started (mutter --replace over
// openbox): the hot keys notice the new _NET_SUPPORTING_WM_CHECK, read its settings and every
// registration is made again, so the zone shortcuts it keeps and Super+Tab are no longer said ours.
#include "core/HotKeyManager.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyTap.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/ReplacingManager.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "windows/layouts/LiveWindowManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr quint32 kCtrlAlt = 0x1800;

QStringList busyTexts(const LiveWindowManager& manager) {
    QStringList texts;
    for (const BusyShortcut& busy : manager.busyShortcuts()) texts << busy.text;
    return texts;
}

}  // namespace

TEST(ManagerReplacedOnDisplay, EveryShortcutIsCheckedAgainAndWhatTheNewManagerKeepsIsNamed) {
    ScopedLanguage english{"en"};
    XcbHotKeys hotKeys;
    HotKeyManager keys{&hotKeys};
    ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Openbox"); }));
    // openbox leaves Super+Tab to us and holds Ctrl+Alt+← and → itself (core grabs).
    ASSERT_EQ(keys.registerShortcut(HotKeyIds::SwitcherNext, {48, 0x100}, [] {}), 0);
    FakeDefaults defaults;
    XcbWindowServer server;
    QtScreens screens;
    LiveWindowManager::Services s;
    s.defaults = &defaults;
    s.windows = &server;
    s.screens = &screens;
    s.hotKeys = &keys;
    s.ownPid = qint32(QCoreApplication::applicationPid());
    s.now = [] { return qint64(0); };
    s.background = [](std::function<std::function<void()>()> work) { work()(); };
    LiveWindowManager zones(std::move(s));
    zones.start();
    const QStringList before = busyTexts(zones);
    for (const QString& text : before) EXPECT_FALSE(text.contains("Mutter")) << text.toStdString();

    int checks = 0;
    QObject::connect(&keys, &HotKeyManager::windowManagerChanged, [&] {
        // As the switcher page does: the take-over is tried again.
        ++checks;
        keys.unregister(HotKeyIds::SwitcherNext);
        keys.registerShortcut(HotKeyIds::SwitcherNext, {48, 0x100}, [] {});
    });
    ReplacingManager mutter;
    ASSERT_TRUE(mutter.start(QStringLiteral("mutter"), {"--x11", "--replace", "--sm-disable"}));
    // Its settings read, mutter's own bindings decide whatever its grabs are by then.
    ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !keys.isGrabbed(HotKeyIds::SwitcherNext); }, 5000)) << checks;
    EXPECT_EQ(keys.windowManagerName(), QStringLiteral("Mutter"));
    const QString keptLeft = QString::fromUtf8(
        "Shortcut Ctrl+Alt+← is busy or unavailable: the window manager Mutter binds it in its own settings and its "
        "presses never reach Tolvane. Change it in the zone editor.");
    // The switcher's key may be lost at the first check after the change, before mutter's settings
    // are read: the zones are named by what mutter keeps only at the check after that. openbox,
    // on its way out, may still hold its Ctrl+Alt arrows then; mutter binds all three.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList texts = busyTexts(zones);
            return texts.contains(keptLeft) && texts.size() == 3 &&
                   std::all_of(texts.begin(), texts.end(), [](const QString& text) {
                       return text.contains("the window manager Mutter binds it in its own settings");
                   });
        },
        10000))
        << busyTexts(zones).join('\n').toStdString();
    bool rightBusy = false;
    for (const BusyShortcut& busy : zones.busyShortcuts()) rightBusy |= busy.shortcut == VaneShortcut{124, kCtrlAlt};
    EXPECT_TRUE(rightBusy);

    XcbKeyTap tap;
    EXPECT_EQ(tap.start(48, 0x100, 0x100, [](const KeyTapEvent&) { return false; }, {}), KeyTap::Status::Taken);
    EXPECT_TRUE(tap.takenByWindowManager());
    EXPECT_EQ(tap.windowManagerName(), QStringLiteral("Mutter"));
}
