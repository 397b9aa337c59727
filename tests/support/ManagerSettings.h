#pragma once

// The test window manager's own settings where a test may change them while it runs: mutter's,
// in dconf on the manager's own session bus (TOLVANE_TEST_WM_BUS, set by run-test.sh), changed
// with gsettings as a user changes them, and watched by the program on that bus.
#include "platform/KeyCodes.h"
#include "platform/linux/DconfSettingsWatch.h"
#include "platform/linux/WindowManagerBindings.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

// Whether the running manager's settings can be changed and watched here.
inline bool managerSettingsChangeable() { return !qEnvironmentVariableIsEmpty("TOLVANE_TEST_WM_BUS"); }

// The program's watch of the manager's settings on its bus; null where they cannot change.
inline std::unique_ptr<SettingsWatch> managerSettingsWatch() {
    if (!managerSettingsChangeable()) return nullptr;
    return std::make_unique<DconfSettingsWatch>(QDBusConnection::connectToBus(
        qEnvironmentVariable("TOLVANE_TEST_WM_BUS"), QStringLiteral("tolvane-test-manager-bus")));
}

// Runs gsettings with these arguments on the manager's settings; true once it has written them.
inline bool changeManagerSettings(const QStringList& arguments) {
    QProcess gsettings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("TOLVANE_TEST_WM_BUS"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    gsettings.setProcessEnvironment(environment);
    gsettings.start(QStringLiteral("/usr/bin/gsettings"), arguments);
    return gsettings.waitForFinished(scaledWaitMs(30000)) && gsettings.exitStatus() == QProcess::NormalExit &&
           gsettings.exitCode() == 0;
}

// mutter's keys the switcher and the zones ask for: Super alone (its overview), Super+Tab and
// Ctrl+Alt+Left/Right (desktops). Freed keeps the rest of each binding.
struct MutterKey {
    const char* schema;
    const char* key;
    const char* freed;
};
inline constexpr MutterKey kMutterKeysOfOurs[] = {
    {"org.gnome.mutter", "overlay-key", "''"},
    {"org.gnome.desktop.wm.keybindings", "switch-applications", "['<Alt>Tab']"},
    {"org.gnome.desktop.wm.keybindings", "switch-applications-backward", "['<Shift><Alt>Tab']"},
    {"org.gnome.desktop.wm.keybindings", "switch-to-workspace-left", "['<Super>Page_Up']"},
    {"org.gnome.desktop.wm.keybindings", "switch-to-workspace-right", "['<Super>Page_Down']"},
};

// Frees those keys in mutter's settings, or gives them back (`gsettings reset`).
inline bool freeMuttersKeys(bool freed) {
    for (const MutterKey& k : kMutterKeysOfOurs) {
        const QStringList arguments = freed ? QStringList{"set", k.schema, k.key, k.freed}
                                            : QStringList{"reset", k.schema, k.key};
        if (!changeManagerSettings(arguments)) return false;
    }
    return true;
}

// Gives those keys back when a test ends, however it ends, and waits until the settings the
// process last read (which the next test's first registrations use) have them again.
struct MuttersKeysGivenBackAtEnd {
    ~MuttersKeysGivenBackAtEnd() {
        if (!managerSettingsChangeable() || !freeMuttersKeys(false)) return;
        waitUntil([] {
            const WindowManagerBindings::Snapshot read = WindowManagerBindings::current();
            return (read.modifierKeys & KeyCodes::kXMod4) &&
                   WindowManagerBindings::keeps(read, 0xff51, KeyCodes::kXControl | KeyCodes::kXMod1);
        }, 20000);
    }
};
