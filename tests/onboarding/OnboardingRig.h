/*
 * Assembles the setup wizard's model over live engines, with fakes standing in for the window
 * manager, SSH, the login item, power assertions, file events and the clock. The constructor makes
 * the store and the switcher; a test then lays out the folders it needs, calls startEngines(), and
 * calls open() for a model wired to those engines. Choices that reach storage end in one file,
 * which stored() and storedBytes() read back. The engines and the model are given raw pointers
 * into the rig, so the order of resets and of member declarations matters.
 */
#pragma once

// The wizard's model on the real engines, all storing into one defaults file in a temporary
// home that holds the agents' folders.

#include "agents/LiveAIAgentMonitor.h"
#include "cleanup/LiveDiskCleanupManager.h"
#include "clipboard/LiveClipboardExtras.h"
#include "core/LaunchAtLogin.h"
#include "core/LiquidGlassSettings.h"
#include "onboarding/OnboardingModel.h"
#include "platform/linux/JsonFileDefaults.h"
#include "support/FakeFileEvents.h"
#include "support/FakeLoginItem.h"
#include "support/FakeClock.h"
#include "support/FakePowerAssertions.h"
#include "support/FakeSSHManager.h"
#include "support/FakeWindowManager.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "system/keepawake/LiveSleepPreventer.h"
#include "windows/switcher/InertWindowSwitcherManager.h"

#include <QDir>
#include <QFile>
#include <memory>

// The window manager as the wizard meets it on a machine where layouts are switched off: each
// switch it is handed is kept and stored under the keys the real manager uses.
class StoringWindowManager : public FakeWindowManager {
public:
    // Not owned. The rig's constructor sets it, and it must be set before a switch is thrown,
    // because the setters use it without a check.
    Defaults* store = nullptr;
    void setEnabled(bool on) override {
        FakeWindowManager::setEnabled(on);
        store->setBool("WindowManager.enabled", on);
    }
    void setSuggestSameApp(bool on) override {
        FakeWindowManager::setSuggestSameApp(on);
        store->setBool("WindowManager.suggestSameApp", on);
    }
    void setDragToSnap(bool on) override {
        FakeWindowManager::setDragToSnap(on);
        store->setBool("WindowManager.drag", on);
    }
};

class OnboardingRig {
public:
    // homePath is filled first because the file's path is built from it, and the store is made
    // before the window manager and the switcher, which both take its address.
    OnboardingRig() {
        homePath = home.home();
        defaults = std::make_unique<JsonFileDefaults>(homePath + "/.config/Tolvane/defaults.json");
        windows.store = defaults.get();
        switcher = std::make_unique<InertWindowSwitcherManager>(defaults.get());
    }

    void mkdir(const QString& relative) { QDir().mkpath(homePath + "/" + relative); }
    void removeFolder(const QString& relative) { QDir(homePath + "/" + relative).removeRecursively(); }

    // The engines as the program makes them at start, reading what is stored now.
    void startEngines() {
        // The model goes first because it was given raw pointers to the engines replaced below;
        // call open() again afterwards. The old monitor is gone before the new one is built,
        // whereas the other engines are replaced by assignment, so there the new one is built
        // before the old one is destroyed.
        model.reset();
        agents.reset();
        LiveAIAgentMonitor::Services a;
        a.defaults = defaults.get();
        a.fileEvents = events;
        a.clock = clock;
        a.environment.home = homePath;
        a.claudeConfigPath = homePath + "/.claude.json";
        agents = std::make_unique<LiveAIAgentMonitor>(a);

        LiveSleepPreventer::Services k;
        k.assertions = &assertions;
        k.defaults = defaults.get();
        k.clock = clock;
        k.readInline = true;
        // An empty list keeps the programs running on the test machine out of the result.
        k.runningApps = [] { return QList<RunningDesktopApp>{}; };
        keepAwake = std::make_unique<LiveSleepPreventer>(k);

        clipboard = std::make_unique<LiveClipboardExtras>(
            LiveClipboardExtras::Services{nullptr, nullptr, nullptr, nullptr, defaults.get(), clock});

        LiveDiskCleanupManager::Services c = LiveDiskCleanupManager::Services::system(defaults.get());
        c.fileEvents = events;
        cleanup = std::make_unique<LiveDiskCleanupManager>(c);

        glass = std::make_unique<LiquidGlassSettings>(defaults.get());
        launch = std::make_unique<LaunchAtLogin>(&loginItem);
    }

    // Copies the engines' current addresses, so startEngines() must have run before; until then
    // every engine it makes is still null here.
    OnboardingModel::Services services() {
        OnboardingModel::Services s;
        // Reads the store at each call, so it sees what saveSettings wrote last. A missing value
        // and one that does not decode both give default settings.
        s.settings = [this] {
            const std::optional<QByteArray> data = defaults->data("TolvaneSettings");
            if (!data) return VaneSettings{};
            return VaneSettings::decode(*data).settings.value_or(VaneSettings{});
        };
        s.saveSettings = [this](const VaneSettings& settings) { defaults->setData("TolvaneSettings", settings.encode()); };
        s.switcher = switcher.get();
        s.windows = &windows;
        s.clipboardExtras = clipboard.get();
        s.agents = agents.get();
        s.keepAwake = keepAwake.get();
        s.cleanup = cleanup.get();
        s.glass = glass.get();
        s.launchAtLogin = launch.get();
        s.ssh = &ssh;
        s.hasFullDiskAccess = [] { return true; };
        s.windowAccess = [] { return false; };
        // The answer is kept and not called, so a test chooses when the reply arrives and what it
        // says, including no value at all.
        s.queryNotifications = [this](std::function<void(std::optional<bool>)> answer) {
            pendingNotificationAnswers.append(std::move(answer));
        };
        return s;
    }

    // The returned reference lasts until the next open() or startEngines(). The count restarts at
    // zero, so it covers this model alone.
    OnboardingModel& open() {
        completions = 0;
        model = std::make_unique<OnboardingModel>(services());
        QObject::connect(model.get(), &OnboardingModel::completed, [this] { ++completions; });
        return *model;
    }

    // Return on every step, as far as the ready page.
    void walkToReady() {
        while (model->currentStep() != SetupStep::ready) model->primary();
    }

    // Empty when the file cannot be opened, so a missing file and an empty one look the same.
    QByteArray storedBytes() const {
        QFile file(defaults->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A stored value; JSON kept as data is decoded.
    QJsonValue stored(const QString& key) const {
        const std::optional<QJsonValue> value = defaults->value(key);
        if (!value) return QJsonValue(QJsonValue::Undefined);
        if (value->isString()) {
            // Each string is tried as base64, but only a result that parses as a JSON object
            // replaces it. Other strings, and data holding an array, come back as the stored
            // string.
            const QByteArray bytes = QByteArray::fromBase64(value->toString().toLatin1());
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            if (doc.isObject()) return doc.object();
        }
        return *value;
    }

    // Members are destroyed in reverse order: the model before the engines, the engines before the
    // store and the fakes they point to, and the temporary home last.
    ScopedTempHome home;
    ScopedLanguage language{"en"};
    QString homePath;
    std::unique_ptr<JsonFileDefaults> defaults;
    std::shared_ptr<FakeFileEvents> events = std::make_shared<FakeFileEvents>();
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC));
    FakePowerAssertions assertions;
    FakeLoginItem loginItem;
    FakeSSHManager ssh;
    // Without a window server: the switcher's choices still go to storage, through the switcher.
    std::unique_ptr<InertWindowSwitcherManager> switcher;
    StoringWindowManager windows;
    std::unique_ptr<LiveAIAgentMonitor> agents;
    std::unique_ptr<LiveSleepPreventer> keepAwake;
    std::unique_ptr<LiveClipboardExtras> clipboard;
    std::unique_ptr<LiveDiskCleanupManager> cleanup;
    std::unique_ptr<LiquidGlassSettings> glass;
    std::unique_ptr<LaunchAtLogin> launch;
    std::unique_ptr<OnboardingModel> model;
    QList<std::function<void(std::optional<bool>)>> pendingNotificationAnswers;
    int completions = 0;
};
