#pragma once

#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// The window managers that tile a window themselves, asked to tile the test's own window the way
// their user would: metacity by its toggle-tiled-left key (Super+Left in its settings), kwin_x11
// by its quick-tile shortcuts through kglobalaccel on the manager's own session bus (run-test.sh
// starts it in the test root). The tiles each manager has, by kwin's shortcut names.
inline QStringList managerTiles() {
    return perTestWindowManager<QStringList>(
        {{"metacity", {"Window Quick Tile Left"}},
         {"kwin_x11", {"Window Quick Tile Left", "Window Quick Tile Top Right", "Window Quick Tile Bottom Left"}}},
        {});
}

// Activates the window and asks the manager for the tile; true once the manager has resized it.
inline bool tileByManager(quint64 window, const QString& tile) {
    const QString id = QString::number(window);
    runTool("xdotool", {"windowactivate", "--sync", id});
    const auto size = [&] {
        const QString info = runTool("xwininfo", {"-id", id});
        return info.section("Width:", 1).section('\n', 0, 0).trimmed() + "x" +
               info.section("Height:", 1).section('\n', 0, 0).trimmed();
    };
    const QString before = size();
    if (testWindowManager() == "metacity") {
        // A press that comes while metacity still settles the window's focus is lost: pressed again
        // only while the window is not in the tile yet.
        const auto tiled = [&] { return runTool("xprop", {"-id", id, "_NET_WM_STATE"}).contains("MAXIMIZED_VERT"); };
        for (int attempt = 0; attempt < 3 && !tiled(); ++attempt) {
            runTool("xdotool", {"windowactivate", "--sync", id});
            runTool("xdotool", {"key", "super+Left"});
            waitUntil(tiled, 3000);
        }
    } else if (testWindowManager() == "kwin_x11") {
        QProcess gdbus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + qEnvironmentVariable("TOLVANE_TEST_ROOT") + "/wm-bus");
        gdbus.setProcessEnvironment(env);
        gdbus.start("gdbus", {"call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path", "/component/kwin",
                              "--method", "org.kde.kglobalaccel.Component.invokeShortcut", tile});
        gdbus.waitForFinished(scaledWaitMs(10000));
    } else {
        return false;
    }
    return waitUntil([&] { return size() != before; }, 10000);
}
