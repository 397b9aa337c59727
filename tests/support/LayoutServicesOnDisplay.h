#pragma once

#include "core/HotKeyManager.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XInputPointerWatch.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/ManagerSettings.h"
#include "support/WindowClients.h"
#include "windows/layouts/LiveWindowManager.h"
#include "windows/layouts/views/SnapPreviewWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

// The window layouts on the display's own services, as the program makes them: the real window
// server, screens, hot keys (following the manager's settings as the program does, where a test
// may change them) and pointer watch, the stored settings in memory.
struct LayoutServicesOnDisplay {
    std::unique_ptr<LiveWindowManager> makeManager() {
        LiveWindowManager::Services s;
        s.defaults = &defaults;
        s.windows = &server;
        s.screens = &screens;
        s.hotKeys = &hotKeyManager;
        s.pointer = &pointer;
        s.makePreview = []() -> std::unique_ptr<SnapPreview> { return std::make_unique<SnapPreviewWindow>(nullptr); };
        s.ownPid = qint32(QCoreApplication::applicationPid());
        s.now = [this] { return clock.elapsed(); };
        s.background = onThreadPool;
        auto manager = std::make_unique<LiveWindowManager>(std::move(s));
        manager->start();
        return manager;
    }

    FakeDefaults defaults;
    XcbWindowServer server;
    QtScreens screens;
    XcbHotKeys hotKeys{managerSettingsWatch()};
    HotKeyManager hotKeyManager{&hotKeys};
    XInputPointerWatch pointer;
    QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};
