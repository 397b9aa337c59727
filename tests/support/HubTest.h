/*
 * Gives each test its own fake platform and leaves the creation of the hub to makeHub(), so a test
 * can put settings or a projects file in place first. TearDown() destroys the hub while its
 * services are still installed, then clears the shared state.
 */
#pragma once

#include "app/AppState.h"
#include "projects/ProjectHub.h"
#include "core/Localization.h"
#include "platform/Platform.h"
#include "servers/ProcessManager.h"
#include "support/FakeDefaults.h"
#include "support/FakeDesktop.h"
#include "support/FakeDistributedCenter.h"
#include "support/FakeFeatureFactory.h"
#include "support/FakeSystemAppearance.h"
#include "support/FakeUserNotifications.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

// Five passes give events queued by other events a turn, yet it never waits for a timer or another
// thread; use waitUntil() for those.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A project at the folder, started with "npm run dev".
inline Project projectAt(const QString& path, std::optional<qint64> port = std::nullopt) {
    Project p;
    p.id = QUuid::createUuid();
    // The last part of the path: "/tmp/shop" gives "shop", but "/tmp/shop/" gives an empty name.
    p.name = QFileInfo(path).fileName();
    p.path = path;
    p.port = port;
    p.detectedCommand = "npm run dev";
    return p;
}

inline QByteArray settingsBlob(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A hub on fakes, with its own HOME, defaults, bus and notification service.
class HubTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform services;
        services.defaults = &defaults;
        services.distributed = &distributed;
        services.notifications = &notifications;
        services.appearance = &appearance;
        services.opener = &opener;
        services.terminal = &terminal;
        Platform::install(services);
        LocalizationManager::resetShared();
    }
    void TearDown() override {
        hub.reset();
        LocalizationManager::resetShared();
        Platform::install({});
    }
    AppState& makeHub(bool developmentPreview = false) {
        // On a second call the new hub is built before the old one is destroyed, and references to
        // the old one then dangle. Reset hub first to imitate a restart.
        hub = std::make_unique<AppState>(factory, Platform::current(), developmentPreview);
        return *hub;
    }
    // One scan of the fake process table, with the status sync that follows it.
    void scan() {
        // Needs makeHub() to have run, as hub is null before it.
        ProcessManager* manager = hub->features().projects.processes;
        // Lets a scan already under way finish, so the second wait is for the scan started here.
        waitUntil([&] { return !manager->isScanning(); });
        manager->scanActivePorts();
        waitUntil([&] { return !manager->isScanning(); });
    }
    void storeSettings(const QJsonObject& object) { defaults.setData(AppState::kSettingsKey, settingsBlob(object)); }
    VaneSettings storedSettings() const {
        // Dereferences both results unchecked, so call it only when settings that decode have been
        // stored.
        return *VaneSettings::decode(*defaults.data(AppState::kSettingsKey)).settings;
    }
    QString projectsFile() const { return home.home() + "/.local/share/Tolvane/projects.json"; }
    void writeProjectsFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(projectsFile()).absolutePath());
        QFile f(projectsFile());
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    ScopedTempHome home;
    FakeDefaults defaults;
    FakeDistributedCenter distributed;
    FakeUserNotifications notifications;
    FakeSystemAppearance appearance{true};
    FakeDesktopOpener opener;
    FakeTerminal terminal;
    FakeFeatureFactory factory;
    std::unique_ptr<AppState> hub;
};

