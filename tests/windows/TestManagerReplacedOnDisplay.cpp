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
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "windows/layouts/LiveWindowManager.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// mutter on a session bus of its own, with its settings in memory, replacing the running manager.
class ReplacingMutter {
public:
    ~ReplacingMutter() {
        for (QProcess* p : {&m_mutter, &m_bus}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(scaledWaitMs(5000))) p->kill();
            p->waitForFinished(scaledWaitMs(5000));
        }
    }
    bool start() {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", "--nopidfile", "--print-address=1",
                     "--address=unix:path=" + m_dir.filePath("bus")});
        QByteArray address;
        while (!address.contains('\n') && m_bus.waitForReadyRead(scaledWaitMs(10000)))
            address += m_bus.readAllStandardOutput();
        if (!address.contains('\n')) return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
        env.insert("GSETTINGS_BACKEND", "memory");
        env.insert("NO_AT_BRIDGE", "1");
        m_mutter.setProcessEnvironment(env);
        m_mutter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mutter.start(QStringLiteral("mutter"), {"--x11", "--replace", "--sm-disable"});
        return m_mutter.waitForStarted(scaledWaitMs(10000));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_mutter;
};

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
    ReplacingMutter mutter;
    ASSERT_TRUE(mutter.start());
    // Its settings read, mutter's own bindings decide whatever its grabs are by then.
    ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !keys.isGrabbed(HotKeyIds::SwitcherNext); }, 5000)) << checks;
    EXPECT_EQ(keys.windowManagerName(), QStringLiteral("Mutter"));
    const QString keptLeft = QString::fromUtf8(
        "Shortcut Ctrl+Alt+← is busy or unavailable: the window manager Mutter binds it in its own settings and its "
        "presses never reach Tolvane. Change it in the zone editor.");
    // The zones check their shortcuts again on the change too, apart from the switcher's take-over.
    EXPECT_TRUE(waitUntil([&] { return busyTexts(zones).contains(keptLeft); }, 5000))
        << busyTexts(zones).join('\n').toStdString();
    bool rightBusy = false;
    for (const BusyShortcut& busy : zones.busyShortcuts()) rightBusy |= busy.shortcut == VaneShortcut{124, kCtrlAlt};
    EXPECT_TRUE(rightBusy);

    XcbKeyTap tap;
    EXPECT_EQ(tap.start(48, 0x100, 0x100, [](const KeyTapEvent&) { return false; }, {}), KeyTap::Status::Taken);
    EXPECT_TRUE(tap.takenByWindowManager());
    EXPECT_EQ(tap.windowManagerName(), QStringLiteral("Mutter"));
}
