/*
 * Builds a whole AppState on fake services, for tests that need its models without the real
 * desktop. The constructor installs the fakes as the current Platform and resets the shared
 * language and glass settings before it creates the hub, and the destructor takes the hub down
 * before it clears them again. Because that state is shared, two instances alive at once would
 * replace each other's services. RecordingProjectActions stands apart from the hub and turns each
 * request into a line of text.
 */
#pragma once

#include "app/AppState.h"
#include "projects/ProjectHub.h"
#include "tray/StatusPanelModel.h"
#include "preferences/views/PreferencesModel.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "platform/Platform.h"
#include "projects/ProjectActions.h"
#include "support/FakeDefaults.h"
#include "support/FakeDistributedCenter.h"
#include "support/FakeFeatureFactory.h"
#include "support/FakeSystemAppearance.h"
#include "support/FakeUserNotifications.h"
#include "support/TestEnv.h"

#include <QThreadPool>

#include <QSet>
#include <QStringList>
#include <memory>

// A hub on fake features and platform services, in English, with its own HOME.
class HubOnFakes {
public:
    explicit HubOnFakes(bool developmentPreview = false, FakeFeatureFactory* factoryOverride = nullptr) {
        Platform services;
        services.defaults = &defaults;
        services.distributed = &distributed;
        services.notifications = &notifications;
        services.appearance = &appearance;
        Platform::install(services);
        LocalizationManager::resetShared();
        LiquidGlassSettings::resetShared();
        // Set explicitly, so texts compared in a test do not depend on the language of the
        // machine.
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
        // An override is not owned and must outlive this object, since the hub and its leftover
        // pool work may still use it during destruction.
        factory = factoryOverride ? factoryOverride : &ownFactory;
        hub = std::make_unique<AppState>(*factory, Platform::current(), developmentPreview);
    }
    ~HubOnFakes() {
        hub.reset();
        // Work the features left on the pool (a stop, a launch) still calls the fakes below.
        QThreadPool::globalInstance()->waitForDone(scaledWaitMs(60000));
        LiquidGlassSettings::resetShared();
        LocalizationManager::resetShared();
        Platform::install({});
    }
    AppState& state() { return *hub; }
    // What the tray panel, the preferences window and the project views are given.
    StatusPanelModel* panel() { return hub->panelModel(); }
    PreferencesModel* preferences() { return hub->preferencesModel(); }
    ProjectHub* projects() { return hub->features().projects.hub; }

    // Declared first, so it is in place before the other members are built and goes away after
    // them.
    ScopedTempHome home;
    FakeDefaults defaults;
    FakeDistributedCenter distributed;
    FakeUserNotifications notifications;
    FakeSystemAppearance appearance{true};
    FakeFeatureFactory ownFactory;
    // The factory the hub really uses; with an override, ownFactory stays idle, so tests should
    // look here.
    FakeFeatureFactory* factory = nullptr;
    std::unique_ptr<AppState> hub;
};

// Records what the localhost page asks of the project servers.
class RecordingProjectActions : public ProjectActions {
public:
    QStringList calls;
    // Filled by the test alone: toggleProject() records its call but does not change what
    // hasLaunchedProject() answers.
    QSet<QUuid> launched;

    bool hasLaunchedProject(const QUuid& id) const override { return launched.contains(id); }
    // QUuid::toString() keeps the braces, so an entry reads "toggle {...}" and an expected string
    // needs them too.
    void toggleProject(const QUuid& id) override { calls << "toggle " + id.toString(); }
    void restartProject(const QUuid& id) override { calls << "restart " + id.toString(); }
    void openProjectEditor(const QUuid& id) override { calls << "editor " + id.toString(); }
    void reauthorizeProjectFolder(const QUuid& id) override { calls << "reauthorize " + id.toString(); }
    void reloadShellEnvironment() override { calls << "reloadShellEnvironment"; }
    void chooseAndAddProject() override { calls << "chooseAndAdd"; }
    void addProject(const QUrl& folder) override { calls << "add " + folder.toString(); }
    void openInBrowser(const QUrl& url) override { calls << "open " + url.toString(); }
    void showInFileManager(const QString& folder) override { calls << "show " + folder; }
};
