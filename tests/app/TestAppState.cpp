/*
 * Drives one AppState hub through its public calls and the signals of its engines, then checks
 * what it stored, what it told the user and which windows it opened. A test first prepares stored
 * values, then calls makeHub, because the hub reads settings and projects while it is being built.
 * The engines come from the fixture's factory, whose logs record the calls they receive, and
 * notifications and cross-process messages go through recorders too. Handling that the hub puts
 * off to a later turn of the event loop needs drainEvents before the result is checked. A test
 * that restarts the hub, or lends it a local settings store, calls hub.reset() before it changes
 * or drops what the hub holds.
 */
#include "app/AppState.h"
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/ClipboardQuickPanel.h"
#include "core/JsonCoding.h"
#include "core/Localization.h"
#include "platform/Platform.h"
#include "platform/SafeFile.h"
#include "platform/linux/JsonFileDefaults.h"
#include "projects/ProjectHub.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/SetupStep.h"
#include "projects/views/ProcessManagerPanel.h"
#include "support/FakeWindowManager.h"
#include "support/FakeWindowServer.h"
#include "support/HubTest.h"
#include "support/SkippedCases.h"
#include "support/TestEnv.h"
#include "ui/ElidedLabel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {


// ---- construction ----------------------------------------------------------------------------

TEST_F(HubTest, FirstStartKeepsNewInstallSettingsAndRecordsNoClipboard) {
    // No settings or projects are stored beforehand, so this is the state of a new installation.
    // It is the counterpart of the next test, where a stored value exists but lacks most keys.
    AppState& state = makeHub();
    EXPECT_EQ(state.settings(), VaneSettings());
    EXPECT_FALSE(state.settings().hasCompletedOnboarding);
    // Recording waits for the setup wizard even though the history switch is on.
    ASSERT_TRUE(factory.clipboardManager->configuredEnabled.has_value());
    EXPECT_FALSE(*factory.clipboardManager->configuredEnabled);
    EXPECT_EQ(factory.clipboardManager->configuredMaxItems, 40);
    EXPECT_FALSE(defaults.value(AppState::kSettingsKey));  // nothing written by starting
    ASSERT_NE(state.features().system.battery, nullptr);
    EXPECT_EQ(state.scanIntervalMs(), 2000);
    EXPECT_TRUE(state.isSystemDarkMode());
}

// A stored value with missing keys is not read like a new installation. Only two keys are stored
// here, yet hasCompletedOnboarding comes out true, while with nothing stored it is false. People
// who already have settings are therefore not sent through the wizard again.
TEST_F(HubTest, StoredSettingsAndProjectsAreLoaded) {
    storeSettings({{"clipboardMaxItems", 12}, {"theme", "dark"}});
    const Project a = projectAt("/home/ala/shop", 3000);
    writeProjectsFile(JsonCoding::compact(QJsonArray{a.toJson()}));
    AppState& state = makeHub();
    // Missing keys: a developer who finished the wizard.
    EXPECT_EQ(state.settings().profile, UserProfile::developer);
    EXPECT_TRUE(state.settings().hasCompletedOnboarding);
    // The stored word "dark" is read as obsidianGlass, not as classicDark. The setTheme cases
    // further down rely on the same mapping.
    EXPECT_EQ(state.settings().theme, AppTheme::obsidianGlass);
    // Same history switch as on a first start, but onboarding counts as done here, so recording is
    // really on.
    EXPECT_EQ(factory.clipboardManager->configuredEnabled, true);
    EXPECT_EQ(factory.clipboardManager->configuredMaxItems, 12);
    ASSERT_EQ(state.features().projects.hub->projects().size(), 1);
    EXPECT_EQ(state.features().projects.hub->projects().first(), a);
}

// The preview must not touch the user's real data. Both stores are filled first so that any read
// would show: a limit of 12 instead of the default, or a project in a list that has to stay empty.
TEST_F(HubTest, DevelopmentPreviewReadsNothingAndStartsNoScan) {
    storeSettings({{"clipboardMaxItems", 12}});
    writeProjectsFile(JsonCoding::compact(QJsonArray{projectAt("/p").toJson()}));
    AppState& state = makeHub(/*developmentPreview=*/true);
    EXPECT_EQ(state.settings(), VaneSettings());
    EXPECT_TRUE(state.features().projects.hub->projects().isEmpty());
    EXPECT_EQ(state.features().system.battery, nullptr);
    // An empty optional means that no periodic scan is set up at all, unlike the 2000 ms of a
    // normal start.
    EXPECT_EQ(state.scanIntervalMs(), std::nullopt);
    // Unset is not the same as false: the clipboard manager has not been configured yet, whereas a
    // normal start configures it at once and passes false.
    EXPECT_FALSE(factory.clipboardManager->configuredEnabled.has_value());

    // Saving writes nothing but reconfigures the clipboard from the preview switch.
    state.setPreviewClipboardEnabled(true);
    EXPECT_EQ(factory.clipboardManager->configuredEnabled, true);
    state.saveSettings();
    // The comparison is with the exact bytes stored at the start. A save that got through would
    // have replaced them with the full default settings and lost the 12.
    EXPECT_EQ(defaults.data(AppState::kSettingsKey), settingsBlob({{"clipboardMaxItems", 12}}));

    // The open-preferences notification is still heard; the others are not.
    distributed.deliver("tolvane.setTheme", {{"theme", "dark"}});
    // Both messages are sent before the events are drained, so they get the same chance to act.
    // The theme staying at classicDark then shows that setTheme was ignored rather than merely
    // late.
    distributed.deliver("tolvane.openPreferences", {{"tab", "Displays"}});
    drainEvents();
    EXPECT_EQ(state.settings().theme, AppTheme::classicDark);
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::displays);
    ASSERT_NE(state.preferencesWindow(), nullptr);
    EXPECT_EQ(state.preferencesWindow()->windowTitle(), "Tolvane - Development");

    state.startFeatureServices();
    EXPECT_TRUE(state.featureServicesStarted());
    // Starting the services still works in the preview. What the preview leaves out is reading,
    // saving and scanning, not the engines that do run.
    EXPECT_EQ(factory.windowManager->log.count("start"), 1);
}

// ---- settings that could not be read are kept ------------------------------------------------

TEST_F(HubTest, AnUnreadableSettingsValueIsKeptBeforeTheFirstSave) {
    // keepsOtherFields tells a value that is lost as a whole from one with a single bad field. In
    // the third case the profile "wizard" is unknown but clipboardMaxItems 7 is still taken, so
    // the hub runs with 7. The other two fall back to 40. In all three the original value is kept,
    // since saving would overwrite the part that was not understood.
    struct Case { const char* name; QJsonValue stored; bool keepsOtherFields; };
    const Case cases[] = {
        {"not JSON", QString::fromLatin1(QByteArray("{oops").toBase64()), false},
        {"not data", QJsonValue(42), false},
        {"one unknown field", QString::fromLatin1(settingsBlob({{"profile", "wizard"}, {"clipboardMaxItems", 7}}).toBase64()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the value kept by the previous case. If it stayed, this case's value would be
        // stored beside it under a numbered key, and the checks below would look at the wrong one.
        defaults.values = {};
        defaults.setValue(AppState::kSettingsKey, c.stored);
        AppState& state = makeHub();
        EXPECT_EQ(state.settings().clipboardMaxItems, c.keepsOtherFields ? 7 : 40);
        EXPECT_FALSE(defaults.value(AppState::kUnreadableSettingsKey));  // reading moves nothing

        // The copy is made by the first save, just before the readable settings take the place of
        // the old value. Until then the original still sits under its own key and needs no copy.
        state.saveSettings();
        EXPECT_EQ(defaults.value(AppState::kUnreadableSettingsKey), c.stored);
        EXPECT_EQ(storedSettings(), state.settings());

        // Later saves leave the kept value alone.
        defaults.setValue(AppState::kUnreadableSettingsKey, QJsonValue("kept"));
        // The kept value was replaced by a marker above, so a second copy would show as a changed
        // marker, even if it had the same contents as the first.
        state.saveSettings();
        EXPECT_EQ(defaults.value(AppState::kUnreadableSettingsKey), QJsonValue("kept"));
        hub.reset();
    }
}

// Three starts each meet a different unreadable value. The first goes under the plain key, 42
// under ".1" and 7 under ".2", so an earlier copy is never overwritten. Each save leaves readable
// settings under the main key, which is why the test has to plant a new bad value before each
// restart.
TEST_F(HubTest, ASecondUnreadableSettingsValueIsKeptBesideTheFirst) {
    const QJsonValue first(QString::fromLatin1(QByteArray("{first").toBase64()));
    const QJsonValue second(42);
    const QString key = AppState::kUnreadableSettingsKey;
    defaults.setValue(AppState::kSettingsKey, first);
    makeHub().saveSettings();
    hub.reset();
    // A later start meets another unreadable value (written by another version, say).
    defaults.setValue(AppState::kSettingsKey, second);
    makeHub().saveSettings();
    hub.reset();
    defaults.setValue(AppState::kSettingsKey, QJsonValue(7));
    makeHub().saveSettings();
    EXPECT_EQ(defaults.value(key), first);
    EXPECT_EQ(defaults.value(key + ".1"), second);
    EXPECT_EQ(defaults.value(key + ".2"), QJsonValue(7));
}

TEST_F(HubTest, SavingStoresAndPushesTheSettingsToTheFeatures) {
    AppState& state = makeHub();
    VaneSettings changed = state.settings();
    changed.hasCompletedOnboarding = true;
    changed.clipboardMaxItems = 5;
    state.setSettings(changed);
    EXPECT_FALSE(defaults.value(AppState::kSettingsKey));  // assigning alone does not save
    state.saveSettings();
    EXPECT_EQ(storedSettings(), changed);
    // One push for the assignment and the save together: the features hear of settings when they
    // are saved, not when they are assigned.
    EXPECT_EQ(factory.batteryVane->log.count("setSettings"), 1);
    EXPECT_EQ(factory.clipboardManager->configuredEnabled, true);
    EXPECT_EQ(factory.clipboardManager->configuredMaxItems, 5);
}

// The switch and the actual recording are separate. Turning the switch on before onboarding is
// stored as the user's wish, but recording stays off and the wizard opens instead. Turning it off
// needs no setup, so no window appears.
TEST_F(HubTest, ClipboardSwitchBeforeOnboardingOpensTheWizard) {
    AppState& state = makeHub();
    state.setClipboardRecordingEnabled(false);
    EXPECT_FALSE(storedSettings().enableClipboardHistory);
    EXPECT_EQ(state.onboardingWindow(), nullptr);

    state.setClipboardRecordingEnabled(true);
    EXPECT_TRUE(storedSettings().enableClipboardHistory);
    // The switch is stored as on, but this answers whether recording is in effect, which also
    // needs finished onboarding.
    EXPECT_FALSE(state.isClipboardRecordingEnabled());
    EXPECT_EQ(factory.clipboardManager->configuredEnabled, false);
    ASSERT_NE(state.onboardingWindow(), nullptr);
}

// ---- projects file ---------------------------------------------------------------------------

TEST_F(HubTest, AProjectsFileThatCannotBeReadIsKeptAside) {
    const Project good = projectAt("/home/ala/good");
    // One valid record, one object without the needed fields and one number. A bad record costs
    // only itself, so one project is loaded, but the whole file is still set aside because the
    // next save would drop the two records that were not understood.
    QJsonArray mixed{good.toJson(), QJsonObject{{"name", "no id or path"}}, 5};
    struct Case { const char* name; QByteArray bytes; int loaded; };
    const Case cases[] = {
        {"one bad record", JsonCoding::compact(mixed), 1},
        {"not JSON", QByteArray("[{"), 0},
        {"not an array", QByteArray("{}"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy left by the previous case. Its bytes differ, so this case would
        // otherwise be stored under a numbered name, and the check for ".unreadable.1" would fail
        // for the wrong reason.
        QFile::remove(projectsFile() + ".unreadable");
        writeProjectsFile(c.bytes);
        AppState& state = makeHub();
        EXPECT_EQ(state.features().projects.hub->projects().size(), c.loaded);
        QFile aside(projectsFile() + ".unreadable");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The copy has to match byte for byte, including the record that did load, so that the
        // user can repair the original by hand.
        EXPECT_EQ(aside.readAll(), c.bytes);
        hub.reset();
        // Nothing was saved in between, so the second start finds the same bad file still in
        // place. Without a check against the existing copy, each start would add another one.
        makeHub();  // the same unreadable file is not copied again
        EXPECT_FALSE(QFile::exists(projectsFile() + ".unreadable.1"));
        hub.reset();
    }
}

TEST_F(HubTest, TheKeptAsideNoticeOnTheLocalhostPageFollowsALanguageSwitch) {
    writeProjectsFile("[{");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    AppState& state = makeHub();
    // The page takes the notice while the program speaks English.
    ProcessManagerPanel page(state.features().projects.hub, false, {}, nullptr);
    // Looks the label up again on every call instead of holding a pointer, so it stays valid if
    // the page rebuilds the note. A missing note gives an empty string, which fails the comparison
    // instead of crashing.
    const auto shown = [&] {
        auto* note = page.findChild<QWidget*>("storeNote");
        auto* text = note ? note->findChild<ElidedLabel*>("noteText") : nullptr;
        return text ? text->fullText() : QString();
    };
    const QString aside = projectsFile() + ".unreadable";
    ASSERT_EQ(shown(), "The project list could not be read. It was kept as " + aside + ".");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    drainEvents();
    // The page must be able to make the sentence again from its parts. A notice stored as finished
    // English text could not change here, while the path stays the same in both languages.
    EXPECT_EQ(shown(), QString::fromUtf8("Nie udało się odczytać listy projektów. Zachowano ją jako ") + aside + ".");
}

TEST_F(HubTest, AProjectsFileThatIsNoRegularFileNeitherHangsNorExhaustsTheStart) {
    // A fifo would block the open for ever; a link to a device would be read without end.
    struct Case { const char* name; std::function<bool(const QString&)> make; };
    // Each maker puts something at the path that a plain "open and read all" would handle badly.
    // The third is a regular file of 64 MiB (67,108,864 bytes), extended by resize without writing
    // any contents, so it passes a check of the file type and has to be stopped by its size.
    const Case cases[] = {
        {"fifo", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"link to /dev/zero", [](const QString& path) { return QFile::link("/dev/zero", path); }},
        {"too large", [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the whole folder, so neither the fresh list saved by the previous case nor its
        // copy is there when the next object is made.
        QDir(QFileInfo(projectsFile()).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(projectsFile()).absolutePath()));
        ASSERT_TRUE(c.make(projectsFile()));
        AppState& state = makeHub();
        EXPECT_TRUE(state.features().projects.hub->projects().isEmpty());
        const QString aside = projectsFile() + ".unreadable";
        // QFileInfo::exists follows a link and answers for the target. Asking isSymLink as well
        // accepts a link that was itself moved aside, whatever has become of its target.
        EXPECT_TRUE(QFileInfo(aside).isSymLink() || QFileInfo::exists(aside));
        // Reported once, naming the copy.
        const auto notice = state.features().projects.hub->takeStoreNotice();
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->contains(aside)) << notice->toStdString();
        // Taking the notice also clears it, so the second call returns nothing and two pages
        // cannot both show it.
        EXPECT_FALSE(state.features().projects.hub->takeStoreNotice());
        // The next save writes a fresh list in its place.
        state.features().projects.hub->addProject("/home/ala/new");
        EXPECT_TRUE(QFileInfo(projectsFile()).isFile());
        // isFile follows links and would also be true for a link to a regular file. This check
        // makes sure the save replaced the link itself and did not write through it.
        EXPECT_FALSE(QFileInfo(projectsFile()).isSymLink());
        hub.reset();
    }
}

// ---- what the hub says changed ----------------------------------------------------------------

// Views follow the engines they show through each engine's own signal; the hub tells only its
// own published state, so no view redraws for an engine it does not show.
TEST_F(HubTest, TheHubTellsItsOwnStateAndNoEnginesChange) {
    AppState& state = makeHub();
    QSignalSpy spy(&state, &AppState::stateChanged);
    const QList<QObject*> engines{factory.taskRunner,    factory.processManager,       factory.clipboardManager,
                                  factory.displayDimmer, factory.sleepPreventer,       factory.keyboardCleanManager,
                                  factory.windowManager, factory.batteryVane,          factory.sshManager,
                                  factory.agentMonitor,  state.features().projects.hub};
    // Raises the signal by name, so one loop serves engines of unrelated classes. The hub lives in
    // the same thread, so the call is made directly and the spy's count can be read straight after
    // the loop.
    for (QObject* engine : engines) QMetaObject::invokeMethod(engine, "changed");
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    EXPECT_EQ(spy.count(), 0);

    // Each of these has to announce itself exactly once. Assigning equal settings still counts,
    // because the setter does not compare first. The clipboard switch both changes and saves the
    // settings, yet must not send two signals.
    const QList<std::pair<const char*, std::function<void()>>> own{
        {"settings", [&] { state.setSettings(state.settings()); }},
        {"selected tab", [&] { state.setSelectedPreferencesTab(PreferencesTab::about); }},
        {"clipboard switch", [&] { state.setClipboardRecordingEnabled(false); }},
    };
    for (const auto& [name, change] : own) {
        const int before = spy.count();
        change();
        EXPECT_EQ(spy.count(), before + 1) << name;
    }
}

// ---- feature services ------------------------------------------------------------------------

TEST_F(HubTest, FeatureServicesStartOnceInOrder) {
    AppState& state = makeHub();
    // Drops the calls made while the hub was built, so the list below holds just what the start
    // does.
    factory.calls.clear();
    state.startFeatureServices();
    // The engines write to one shared list, so the order between different engines is checked as
    // well. Some of it matters plainly: the clipboard extras get their manager before they start,
    // and the agent monitor is marked as started before it is restarted.
    const QStringList expected{
        "DiskCleanupManager.startTrashMonitorIfEnabled()",
        "QuitProtectionManager.syncState()",
        "ClipboardManager.registerShortcut()",
        "ClipboardExtras.setManager()",
        "ClipboardExtras.start()",
        "AIAgentMonitor.setStarted(true)",
        "AIAgentMonitor.restart()",
        "ClamshellControl.start()",
        "SleepPreventer.evaluate()",
        "WindowSwitcherManager.registerShortcuts()",
        "SnapCompanionController.start()",
        "WindowManager.start()",
    };
    EXPECT_EQ(factory.calls, expected);
    EXPECT_EQ(notifications.categories, QStringList{"tolvane.app-leftovers"});
    EXPECT_EQ(factory.clipboardExtras->manager(), factory.clipboardManager);

    factory.calls.clear();
    state.startFeatureServices();
    // The second call finds the services already started and returns without touching an engine,
    // so callers need not check first.
    EXPECT_TRUE(factory.calls.isEmpty());
}

TEST_F(HubTest, APasteOutcomeReachesTheUserAsANotificationAlone) {
    AppState& state = makeHub();
    notifications.delivered.clear();
    QSignalSpy published(&state, &AppState::stateChanged);
    const QString message = QString::fromUtf8("Copied — paste with your terminal's paste key");
    state.tellAlert(message);
    ASSERT_EQ(notifications.delivered.size(), 1);
    EXPECT_EQ(notifications.delivered[0].body, message);
    EXPECT_EQ(notifications.delivered[0].title, "Tolvane");
    state.tellAlert(std::nullopt);  // a paste that went through says nothing
    EXPECT_EQ(notifications.delivered.size(), 1);
    state.tellAlert(QString("Copied. No target application to paste into; use Ctrl+V."));
    ASSERT_EQ(notifications.delivered.size(), 2);
    // Both outcomes use the same identifier, which lets a notification service treat the later one
    // as an update of the earlier. The recorder lists every delivery, hence two entries here.
    EXPECT_EQ(notifications.delivered[1].identifier, notifications.delivered[0].identifier);
    EXPECT_EQ(published.count(), 0);  // nothing the views show has changed
}

// Connect from the panel or the SSH page that opens no terminal is told, in the language shown,
// even when the panel that asked has closed.
TEST_F(HubTest, AConnectThatOpensNoTerminalIsToldAsANotification) {
    // The returned reference is not needed. The fixture keeps the hub alive, and the test reaches
    // it only through the SSH manager's failure report.
    makeHub();
    notifications.delivered.clear();
    const struct {
        AppLanguage language;
        LaunchFailure failure;
        const char* said;
    } cases[] = {
        {AppLanguage::English,
         {LaunchFailure::Reason::noTerminal, {}},
         "Could not connect to web: No terminal emulator was found."},
        {AppLanguage::Polish,
         {LaunchFailure::Reason::noTerminal, {}},
         "Nie udało się połączyć z web: Nie znaleziono emulatora terminala."},
        {AppLanguage::English,
         {LaunchFailure::Reason::cannotStart, "/usr/bin/xterm"},
         "Could not connect to web: Could not start /usr/bin/xterm."},
    };
    for (const auto& c : cases) {
        // The language is changed before each launch and the hub stays the same, so the sentence
        // has to be put together when the failure happens. The third case also checks that the
        // program's path is filled into the reason.
        LocalizationManager::shared().setSelectedLanguage(c.language);
        factory.sshManager->terminalFailure = c.failure;
        factory.sshManager->launchTerminal(fakeSSHServer("web"));
        // Stops the test here if nothing was delivered, because last() must not be called on an
        // empty list.
        ASSERT_FALSE(notifications.delivered.isEmpty());
        EXPECT_EQ(notifications.delivered.last().body, QString::fromUtf8(c.said));
    }
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    const qsizetype told = notifications.delivered.size();
    factory.sshManager->terminalFailure.reset();
    factory.sshManager->launchTerminal(fakeSSHServer("web"));
    EXPECT_EQ(notifications.delivered.size(), told);  // a terminal that opened says nothing
}

TEST_F(HubTest, ClipboardShortcutTogglesTheQuickPanel) {
    AppState& state = makeHub();
    state.startFeatureServices();
    ClipboardQuickPanel* panel = state.features().clipboard.panel;
    ASSERT_TRUE(panel);
    emit factory.clipboardManager->panelRequested();
    EXPECT_TRUE(panel->isShown());
    // A null id means the browser has not been presented. Opening the panel has to give it a new
    // one, not just make the window visible.
    EXPECT_NE(state.features().clipboard.browser->presentationID(), QUuid());
    emit factory.clipboardManager->panelRequested();
    EXPECT_FALSE(panel->isShown());
}

// As with the start, the order across engines is checked through the shared list, which is cleared
// after the start so that only the shutdown is in it. The agent monitor is marked as stopped
// before it is torn down, the reverse of its start.
TEST_F(HubTest, WillTerminateStopsTheFeaturesInOrder) {
    AppState& state = makeHub();
    state.startFeatureServices();
    factory.calls.clear();
    state.handleWillTerminate();
    const QStringList expected{
        "SnapCompanionController.stop()",
        "DiskCleanupManager.stopTrashMonitor()",
        "SystemShortcutInterceptor.stop()",
        "ClipboardManager.cleanupPreviewStorage()",
        "DisplayDimmer.cleanup()",
        "ClamshellControl.restoreOnTermination()",
        "AIAgentMonitor.setStarted(false)",
        "AIAgentMonitor.teardown()",
        "QuitProtectionManager.stop()",
    };
    EXPECT_EQ(factory.calls, expected);
}

TEST_F(HubTest, KeepAwakeHearsOfServersAndAgentsOnlyWhenTheyChange) {
    AppState& state = makeHub();
    state.startFeatureServices();
    FakeSleepPreventer& keepAwake = *factory.sleepPreventer;
    // Starting the services already made the preventer evaluate once, so the log is emptied before
    // the changes are counted.
    keepAwake.log.clear();

    // The project and the process share port 3000 and the folder, which is how the scan can tell
    // that the project's server is running. Of four scans, the first finds it and the third finds
    // it gone. The second and fourth see no change and must stay silent, which leaves two pairs of
    // calls.
    state.features().projects.hub->setProjects({projectAt("/home/ala/shop", 3000)});
    factory.processRunner->add(fakeProcess(500, 1, "node server.js", {3000}, "/home/ala/shop"));
    scan();
    scan();
    factory.processRunner->remove(500);
    scan();
    scan();
    EXPECT_EQ(keepAwake.log.calls(), (QStringList{"setServersRunning(true)", "evaluate()",
                                                  "setServersRunning(false)", "evaluate()"}));

    keepAwake.log.clear();
    // The second report repeats the first and is dropped. True, true, false therefore gives two
    // pairs of calls, not three.
    factory.agentMonitor->reportWorking(true);
    factory.agentMonitor->reportWorking(true);
    factory.agentMonitor->reportWorking(false);
    EXPECT_EQ(keepAwake.log.calls(), (QStringList{"setAgentsWorking(true)", "evaluate()",
                                                  "setAgentsWorking(false)", "evaluate()"}));

    keepAwake.log.clear();
    BatteryStatus onBattery;
    onBattery.percent = 55;
    onBattery.isOnBattery = true;
    factory.batteryVane->publishBatteryStatus(onBattery);
    EXPECT_EQ(keepAwake.powerUpdates.last(), onBattery);
}

TEST_F(HubTest, ACompanionRequestGoesToTheCompanionOrTheSwitcher) {
    AppState& state = makeHub();
    state.startFeatureServices();
    // The chosen window's move goes through the layouts' mover, on this server.
    FakeWindowServer server;
    server.list = {FakeWindowServer::window(0x400001, 7, "Chosen")};
    // This runner does the work at once in the calling thread and posts only the finishing step to
    // the event loop. The result of a move is therefore not there when onSelect returns, and the
    // test has to let events run.
    factory.windowManager->moveThrough(&server, [](WindowMoves::Work work) {
        std::function<void()> finish = work();
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(finish), Qt::QueuedConnection);
    });
    SwitchableWindow source;
    source.id = "42-abc";
    // The right half of an area 1440 wide: it starts at 720 and is 720 wide.
    const QRect half(720, 0, 720, 900);

    // The same request goes one of two ways depending on this setting. When it is on, the
    // companion suggests a window. When it is off, the switcher opens in search mode so that the
    // user picks one.
    factory.windowManager->setSuggestSameApp(true);
    emit factory.windowManager->companionRequested(half, source, std::nullopt);
    EXPECT_EQ(factory.snapCompanion->log.count("suggest"), 1);
    EXPECT_TRUE(factory.windowSwitcher->opens.isEmpty());

    factory.windowManager->setSuggestSameApp(false);
    emit factory.windowManager->companionRequested(half, source, std::nullopt);
    ASSERT_EQ(factory.windowSwitcher->opens.size(), 1);
    // A reference into the list of recorded openings, used until the end of the test. Another
    // companion request would add to that list and could leave the reference dangling.
    const auto& open = factory.windowSwitcher->opens.first();
    EXPECT_TRUE(open.search);
    EXPECT_FALSE(open.backwards);
    // The window that already fills the first half is left out, so it cannot be picked for the
    // second half as well.
    EXPECT_EQ(open.excludingID, QString("42-abc"));
    EXPECT_EQ(open.title, QString("Wybierz okno do drugiej połowy"));
    EXPECT_TRUE(open.commitsOnRelease);
    EXPECT_FALSE(open.hadTriggeringShortcut);

    SwitchableWindow chosen;
    chosen.id = "7-def";
    chosen.window = 0x400001;
    // The move runs off the main thread; the activation comes after it.
    const auto select = [&] {
        // The count is taken before the choice and has to rise by one, so an activation from an
        // earlier choice is not mistaken for this one. A failed ASSERT leaves only this lambda,
        // and the checks after select() still run.
        const int before = factory.accessibilityWindows->activations;
        open.onSelect(chosen);
        ASSERT_TRUE(waitUntil([&] { return factory.accessibilityWindows->activations == before + 1; }));
    };
    // The move fails: activated all the same, nothing remembered, the refusal shown.
    server.refusing.insert(0x400001);
    select();
    EXPECT_TRUE(factory.windowManager->remembered.isEmpty());
    EXPECT_EQ(factory.accessibilityWindows->log.count("beginActivation"), 1);
    EXPECT_EQ(factory.windowManager->shownError, QString("Okno nie pozwala zmienić położenia lub rozmiaru."));
    // The refused move did ask for the exact half. The error is about the window's answer, not
    // about a request that was never sent.
    EXPECT_EQ(server.asked.value(0x400001), half);
    // The manager carrying it out late after all takes the refusal away.
    emit server.moveLanded(0x400001, half);
    EXPECT_FALSE(factory.windowManager->shownError);
    // The move works: where the move found the window is remembered, however the manager rounded it.
    server.refusing.clear();
    // The window lands two pixels to the right and two narrower than asked: 722 + 718 is still
    // 1440, so the right edge holds. The rectangle remembered has to be this one and not the
    // requested 720, or a later comparison with the real window would not match.
    server.landing.insert(0x400001, QRect(722, 0, 718, 900));
    select();
    ASSERT_EQ(factory.windowManager->remembered.size(), 1);
    EXPECT_EQ(factory.windowManager->remembered[0].second, QRect(722, 0, 718, 900));
    EXPECT_EQ(factory.accessibilityWindows->log.count("beginActivation"), 2);
    EXPECT_FALSE(factory.windowManager->shownError);
}

// A window server whose manager answers a move only once the test lets it.
class HeldMoveServer : public FakeWindowServer {
public:
    // Blocks the calling thread until answer() is called, so it must not run in the test's own
    // thread. The gate is released before the base class does its part, so waiting() and answer()
    // never wait for that work.
    Status setFrame(quint64 window, const QRect& frame) override {
        {
            std::unique_lock lock(m_gate);
            m_waiting = true;
            // The condition is checked before sleeping and after each wake-up, so an answer given
            // early is not missed and a spurious wake-up does not let the move through. Once open,
            // the gate stays open and later moves pass without waiting.
            m_opened.wait(lock, [this] { return m_open; });
        }
        return FakeWindowServer::setFrame(window, frame);
    }
    // Stays true once a move has reached the gate, even after it was answered. It means "a move
    // got this far", not "a move is blocked right now".
    bool waiting() {
        std::lock_guard lock(m_gate);
        return m_waiting;
    }
    void answer() {
        std::lock_guard lock(m_gate);
        m_open = true;
        m_opened.notify_all();
    }

private:
    // Guards both flags, which are written and read from the test's thread and from the pool's.
    std::mutex m_gate;
    std::condition_variable m_opened;
    bool m_waiting = false;
    bool m_open = false;
};

// Quitting while the second half's window waits for the manager: the hub and every engine go
// first, then the manager answers. The move's end touches nothing that went, asks for nothing
// more, and neither remembers nor activates anything.
TEST_F(HubTest, AHubGoneWhileASecondHalfMoveWaitsForTheManagerEndsCleanly) {
    AppState& state = makeHub();
    state.startFeatureServices();
    HeldMoveServer server;
    server.list = {FakeWindowServer::window(0x400001, 7, "Chosen")};
    // Declared after the server, so it is destroyed first. Its destructor waits for running work,
    // which keeps the server alive as long as a pool thread may still be using it, also when an
    // ASSERT ends the test early.
    QThreadPool moves;
    // Unlike the runner in the previous test, this one uses a real second thread. The held
    // setFrame would otherwise block the very thread that has to call answer().
    factory.windowManager->moveThrough(&server, [&moves](WindowMoves::Work work) {
        moves.start([work] {
            std::function<void()> finish = work();
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(finish), Qt::QueuedConnection);
        });
    });
    factory.windowManager->setSuggestSameApp(false);
    emit factory.windowManager->companionRequested(QRect(720, 0, 720, 900), SwitchableWindow{}, std::nullopt);
    ASSERT_EQ(factory.windowSwitcher->opens.size(), 1);
    SwitchableWindow chosen;
    chosen.id = "7-def";
    chosen.window = 0x400001;
    factory.windowSwitcher->opens.first().onSelect(chosen);
    // Makes sure the move is already inside setFrame. Without this the hub could go before the
    // move began, and the test would cover a different and easier case.
    ASSERT_TRUE(waitUntil([&] { return server.waiting(); }));

    hub.reset();
    // The order of the next steps matters: the answer lets the worker go on, waitForDone makes
    // sure its finishing step has been posted, and draining runs that step with the hub and the
    // engines gone. Draining earlier could miss it.
    server.answer();
    moves.waitForDone();
    drainEvents();
    QMutexLocker lock(&server.mutex);
    // 4194305 is 0x400001 in decimal. A single entry shows that the worker asked the server for
    // nothing after the move itself.
    EXPECT_EQ(server.log, QStringList{"setFrame(4194305)"});
}

TEST_F(HubTest, TheSwitcherAndWindowManagerCallbacksAreWired) {
    AppState& state = makeHub();
    state.startFeatureServices();
    emit factory.windowSwitcher->willPresent();
    emit factory.windowManager->companionDismissRequested();
    // One dismissal for the switcher about to appear and one for the window manager's own request.
    // Both signals lead to the same call, so a suggestion does not stay on screen beside the
    // switcher.
    EXPECT_EQ(factory.snapCompanion->log.count("dismiss"), 2);
    emit factory.windowSwitcher->preferencesRequested();
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::windowSwitcher);
    EXPECT_NE(state.preferencesWindow(), nullptr);
}

// ---- distributed notifications ---------------------------------------------------------------

TEST_F(HubTest, SetThemeFromAnotherProcess) {
    // Words are matched by exact case: "dark" and "obsidianGlass" select obsidianGlass, and any
    // other text, even "Dark", selects classicDark. A value that is not text, or no value at all,
    // is ignored and nothing is saved.
    struct Case { QVariantMap info; AppTheme expected; bool saves; };
    const Case cases[] = {
        {{{"theme", "dark"}}, AppTheme::obsidianGlass, true},
        {{{"theme", "obsidianGlass"}}, AppTheme::obsidianGlass, true},
        {{{"theme", "Dark"}}, AppTheme::classicDark, true},
        {{{"theme", "light"}}, AppTheme::classicDark, true},
        {{{"theme", 5}}, AppTheme::obsidianGlass, false},
        {{}, AppTheme::obsidianGlass, false},
    };
    AppState& state = makeHub();
    VaneSettings start = state.settings();
    start.theme = AppTheme::obsidianGlass;
    for (const Case& c : cases) {
        // Every case starts from obsidianGlass with no stored settings. The first two cases end on
        // the theme they began with, so the presence of a stored value is what shows that the
        // message was accepted.
        state.setSettings(start);
        defaults.remove(AppState::kSettingsKey);
        distributed.deliver("tolvane.setTheme", c.info);
        drainEvents();
        EXPECT_EQ(state.settings().theme, c.expected) << c.info.value("theme").toString().toStdString();
        EXPECT_EQ(defaults.value(AppState::kSettingsKey).has_value(), c.saves);
    }
}

TEST_F(HubTest, ASettingThatCannotBeSavedIsToldAndTheFileKeepsEveryOther) {
    const QString file = home.home() + "/.config/Tolvane/defaults.json";
    JsonFileDefaults stored(file);
    // Copies the installed services and swaps only the settings store, so the other recorders keep
    // working. This has to come before makeHub, so that the hub takes the store backed by a real
    // file.
    Platform services = Platform::current();
    services.defaults = &stored;
    Platform::install(services);
    // Writes another program part's key, which also creates the file. The failed save below must
    // leave that entry as it was.
    stored.setString("Other.setting", "kept");
    AppState& state = makeHub();
    VaneSettings start = state.settings();
    start.theme = AppTheme::classicDark;
    state.setSettings(start);
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    before.close();
    ASSERT_FALSE(saved.isEmpty());

    {
        // Makes flushing fail with "no space left" for as long as this object lives. The events
        // are drained inside the same block because the message is handled in a later turn.
        // Drained outside, the save would succeed.
        SafeFile::InjectedFailure full(SafeFile::Stage::flush, ENOSPC);
        distributed.deliver("tolvane.setTheme", {{"theme", "dark"}});
        drainEvents();
    }
    EXPECT_EQ(state.settings().theme, AppTheme::obsidianGlass);  // for this run
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), saved);
    ASSERT_EQ(notifications.delivered.size(), 1);
    const UserNotification told = notifications.delivered.first();
    // The notice has to give the system's own reason and, at its end, the file concerned, so the
    // user knows what to fix and where.
    EXPECT_TRUE(told.body.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << told.body.toStdString();
    EXPECT_TRUE(told.body.endsWith(file)) << told.body.toStdString();

    // Saved again: the word about the failure goes away.
    distributed.deliver("tolvane.setTheme", {{"theme", "light"}});
    drainEvents();
    // The notice is withdrawn by the identifier it was delivered with, and the successful save
    // adds no message of its own.
    EXPECT_TRUE(notifications.removed.contains(told.identifier));
    EXPECT_EQ(notifications.delivered.size(), 1);
    hub.reset();  // before the store it holds goes
}

TEST_F(HubTest, ASettingsFileMarkedReadOnlyOrALinkIsLeftAsItIsAndTheNoticeSaysWhy) {
    // A null said means the save is expected to succeed. The hard-link case sets link as well,
    // because its contents are also created under the second path and read back from there.
    struct Case {
        const char* name;
        bool link;
        const char* said;  // none: written through the user's link to their own file
        bool hard = false;  // a second name the save would split from it
    };
    const Case cases[] = {
        {"read-only", false, "the file is read-only"},
        {"link to the user's own file", true, nullptr},
        {"hard link", true, "the file has another name too (a hard link", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = home.home() + "/.config/Tolvane/defaults.json";
        const QString real = home.home() + "/dotfiles/defaults.json";
        // Removes just the name. If the previous case left a link here, the file it points to
        // stays and is overwritten below.
        QFile::remove(file);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QDir().mkpath(QFileInfo(real).absolutePath());
        // The stored language is English because the expected reasons in the table are English.
        // The other key shows whether the file was left alone.
        const QByteArray saved = R"({"Other.setting":"kept","Tolvane.appLanguage":"en"})";
        {
            QFile out(c.link ? real : file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(saved);
        }
        if (c.hard) {
            ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(file).constData()), 0);
        } else if (c.link) {
            ASSERT_TRUE(QFile::link(real, file));
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        }
        JsonFileDefaults stored(file);
        Platform services = Platform::current();
        services.defaults = &stored;
        Platform::install(services);
        // The shared language object may still hold the language from before the store was
        // swapped. Resetting it makes it read the choice from this case's file.
        LocalizationManager::resetShared();
        notifications.delivered.clear();
        AppState& state = makeHub();
        distributed.deliver("tolvane.setTheme", {{"theme", "dark"}});
        drainEvents();
        EXPECT_EQ(state.settings().theme, AppTheme::obsidianGlass);  // for this run
        QFile after(c.link ? real : file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        if (!c.said) {
            // A symbolic link is followed: the target has new contents, and the path is still a
            // link and not a regular file put in its place.
            EXPECT_NE(after.readAll(), saved);
            EXPECT_TRUE(QFileInfo(file).isSymLink());
            EXPECT_TRUE(notifications.delivered.isEmpty());
            hub.reset();
            continue;
        }
        // A refused save must leave the bytes unchanged. In the hard-link case they are read
        // through the other name, which would also reveal a write made in place.
        EXPECT_EQ(after.readAll(), saved);
        ASSERT_FALSE(notifications.delivered.isEmpty());
        const UserNotification told = notifications.delivered.last();
        EXPECT_TRUE(told.body.contains(c.said)) << told.body.toStdString();
        EXPECT_TRUE(told.body.endsWith(file)) << told.body.toStdString();
        hub.reset();  // before the store it holds goes
        ::chmod(QFile::encodeName(file).constData(), 0600);
    }
}

// Gives a marker for a file that cannot be opened, so "missing" differs from "empty". A target
// that does not exist can then be compared before and after a save like any other.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A settings file that could not be read starts the program with the defaults: the user hears
// where the old file was kept, once, in both languages (the chosen one was in that file).
TEST_F(HubTest, SettingsThatCouldNotBeReadAreToldWithWhereTheyWereKept) {
    const QString file = home.home() + "/.config/Tolvane/defaults.json";
    const auto write = [&](const QByteArray& bytes) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    // The three outcomes differ in what happens to the file: it was read and nothing is said, it
    // was set aside under another name, or it was left in place and saving is off. Each has its
    // own checks in the loop.
    enum class Told { nothing, keptAside, leftAsItIs };
    const QString elsewhere = home.home() + "/dotfiles/defaults.json";
    const struct {
        const char* name;
        std::function<bool()> make;
        Told told;
        const char* said = "";
    } cases[] = {
        {"cut short", [&] { return write(R"({"Tolvane.appLanguage": "en", "Tolvane)"); }, Told::keptAside},
        // The user's link stays where they put it, the settings are not saved and that is said.
        {"a link into a folder not there yet", [&] { return QFile::link(elsewhere, file); }, Told::leftAsItIs,
         ", which is not there"},
        {"a link to another user's file",
         [&] {
             QDir().mkpath(QFileInfo(elsewhere).absolutePath());
             QFile theirs(elsewhere);
             return theirs.open(QIODevice::WriteOnly) && theirs.write("{}") == 2 &&
                    ::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534) == 0 &&
                    QFile::link(elsewhere, file);
         },
         Told::leftAsItIs, ", a file of another user"},
        {"readable", [&] { return write(R"({"Tolvane.appLanguage": "en"})"); }, Told::nothing},
    };
    // Collects the cases that could not run, so one that needs root does not stop those after it.
    // The skip is reported once the loop is done.
    SkippedCases skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (QByteArray(c.name).contains("another user") && ::geteuid() != 0) {
            skipped.add(c.name, "needs root to give a file to another user");
            continue;
        }
        // Both folders are removed but only the one for the settings file is made again. The
        // target's folder has to be missing for the case of a link that leads nowhere, and the
        // case that needs it makes it itself.
        QDir(QFileInfo(elsewhere).absolutePath()).removeRecursively();
        QDir(QFileInfo(file).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(c.make());
        notifications.delivered.clear();
        JsonFileDefaults stored(file);
        Platform services = Platform::current();
        services.defaults = &stored;
        Platform::install(services);
        // Locals are destroyed in reverse order. Declared after the store, this object runs first
        // and lets the hub go while the store still exists.
        struct Release {  // the hub goes before the store it holds, also when a check stops the case
            std::unique_ptr<AppState>& hub;
            ~Release() { hub.reset(); }
        } release{hub};
        AppState& state = makeHub();
        // Called twice on purpose: the notice is given when the services start, and the checks
        // below expect it once.
        state.startFeatureServices();
        state.startFeatureServices();
        if (c.told == Told::nothing) {
            EXPECT_TRUE(notifications.delivered.isEmpty());
        } else if (c.told == Told::leftAsItIs) {
            ASSERT_EQ(notifications.delivered.size(), 1);
            const UserNotification told = notifications.delivered.first();
            EXPECT_EQ(told.title, QString::fromUtf8("Ustawienia nie są zapisywane / Settings are not saved"));
            EXPECT_TRUE(told.body.contains(file + " is a symbolic link to " + elsewhere + c.said))
                << told.body.toStdString();
            EXPECT_TRUE(told.body.contains(QString::fromUtf8("dowiązaniem symbolicznym do ") + elsewhere))
                << told.body.toStdString();
            EXPECT_TRUE(QFileInfo(file).isSymLink());
            // exists() follows links and is false for a link to nothing, so isSymLink is asked as
            // well. Together they rule out both a copied file and a moved link.
            EXPECT_FALSE(QFileInfo(file + ".unreadable").exists() || QFileInfo(file + ".unreadable").isSymLink());
            // A change is not saved over the link, and says so again.
            const QByteArray target = readWhole(elsewhere);
            // Writes straight to the store, without going through the hub. The refusal and its
            // notice therefore have to come from the store's own failure report.
            stored.setString("Tolvane.appLanguage", "pl");
            EXPECT_TRUE(QFileInfo(file).isSymLink());
            EXPECT_EQ(readWhole(elsewhere), target);
            ASSERT_EQ(notifications.delivered.size(), 2);
            EXPECT_TRUE(notifications.delivered.last().body.contains(elsewhere))
                << notifications.delivered.last().body.toStdString();
        } else {
            ASSERT_EQ(notifications.delivered.size(), 1);
            const UserNotification told = notifications.delivered.first();
            const QString aside = file + ".unreadable";
            EXPECT_TRUE(QFileInfo(aside).isSymLink() || QFileInfo(aside).isFile());
            EXPECT_EQ(told.title, QString::fromUtf8("Nie udało się odczytać ustawień / The settings could not be read"));
            EXPECT_EQ(told.body, QString::fromUtf8("Uruchomiono z ustawieniami domyślnymi. Poprzedni plik zachowano jako ") +
                                     aside + "\nStarted with the default settings. The old file was kept as " + aside);
        }
    }
    if (skipped.any()) GTEST_SKIP() << skipped.text();
}

// The text has to equal the tab's name, capitals included. "displays" in lower case, a number and
// a missing value all lead to systemMonitoring, so the window opens anyway and does not fail on a
// bad name.
TEST_F(HubTest, OpenPreferencesFromAnotherProcessPicksTheTabByExactName) {
    struct Case { QVariantMap info; PreferencesTab expected; };
    const Case cases[] = {
        {{{"tab", "Displays"}}, PreferencesTab::displays},
        {{{"tab", "Window Switcher"}}, PreferencesTab::windowSwitcher},
        {{{"tab", "displays"}}, PreferencesTab::systemMonitoring},
        {{{"tab", 3}}, PreferencesTab::systemMonitoring},
        {{}, PreferencesTab::systemMonitoring},
    };
    AppState& state = makeHub();
    for (const Case& c : cases) {
        // Starts each case on a tab that none of them expects. A fallback to systemMonitoring then
        // shows as a real change and not as a leftover.
        state.setSelectedPreferencesTab(PreferencesTab::general);
        distributed.deliver("tolvane.openPreferences", c.info);
        EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::general);  // runs after this turn
        drainEvents();
        EXPECT_EQ(state.selectedPreferencesTab(), c.expected);
    }
    EXPECT_NE(state.preferencesWindow(), nullptr);
}

TEST_F(HubTest, TestAndClearNotifications) {
    makeHub();
    distributed.deliver("tolvane.testNotification");
    drainEvents();
    EXPECT_EQ(factory.healthNotifier->log.calls(), QStringList{"sendTestNotification(uptime_and_swap,true)"});
    distributed.deliver("tolvane.clearDeliveredNotifications");
    // Checked without draining first: clearing is done as soon as the message arrives, while the
    // test notification above waits for a later turn.
    EXPECT_EQ(notifications.removeAllCount, 1);
    distributed.deliver("tolvane.somethingElse");
    drainEvents();
    // An unknown message is dropped, so the notifier still has the single call from before.
    EXPECT_EQ(factory.healthNotifier->log.calls().size(), 1);
}

TEST_F(HubTest, SystemAppearanceChangesAreFollowed) {
    AppState& state = makeHub();
    // The fixture starts out dark, as the first test shows, so light is a real change.
    appearance.setDark(false);
    drainEvents();
    EXPECT_FALSE(state.isSystemDarkMode());
}

// ---- windows ---------------------------------------------------------------------------------

TEST_F(HubTest, PreferencesWindowIsOneWindowTitledByLanguage) {
    AppState& state = makeHub();
    state.showPreferencesWindow(PreferencesTab::general);
    QWidget* window = state.preferencesWindow();
    ASSERT_NE(window, nullptr);
    state.showPreferencesWindow(PreferencesTab::displays);
    // A second request reuses the open window and only switches the tab, so there is never more
    // than one to keep up to date.
    EXPECT_EQ(state.preferencesWindow(), window);
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::displays);
    EXPECT_EQ(window->windowTitle(), "Ustawienia");
    EXPECT_EQ(window->size(), QSize(780, 620));
    EXPECT_EQ(window->minimumSize(), QSize(740, 560));

    LocalizationManager::shared().setLanguage(AppLanguage::English);
    // The open window takes its new title at once, without being shown again. The setup window
    // behaves differently, as its own test shows.
    EXPECT_EQ(window->windowTitle(), "Settings");

    window->close();
    // The closed window is deleted in a later turn. Once that has run, the hub must report no
    // window, so the next request builds a new one instead of using a dead pointer.
    drainEvents();
    EXPECT_EQ(state.preferencesWindow(), nullptr);
}

TEST_F(HubTest, ClosingThePreferencesInDevelopmentPreviewLetsTheWindowGo) {
    AppState& state = makeHub(/*developmentPreview=*/true);
    state.showPreferencesWindow(PreferencesTab::windowManager);
    state.preferencesWindow()->close();
    drainEvents();
    EXPECT_EQ(state.preferencesWindow(), nullptr);
}

TEST_F(HubTest, OnboardingWindowOpensAndClosesBackToTheTray) {
    AppState& state = makeHub();
    state.showOnboardingWindow();
    QWidget* window = state.onboardingWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Tolvane - Konfiguracja");
    // 980×760 where the screen has room, shrunk to its work area (never below the minimum) where not.
    const QSize room = window->screen()->availableGeometry().size();
    // First limited to the work area, then raised to the minimum, and the order decides the
    // result. A work area of 1920×1040 leaves 980×760. One of 800×600 first gives 800×600 and then
    // 800×620, since the minimum height wins even where it does not fit.
    EXPECT_EQ(window->size(), QSize(980, 760).boundedTo(room).expandedTo(QSize(760, 620)));
    EXPECT_EQ(window->minimumSize(), QSize(760, 620));
    // Only shown again does it take the new language.
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    EXPECT_EQ(window->windowTitle(), "Tolvane - Konfiguracja");
    state.showOnboardingWindow();
    EXPECT_EQ(state.onboardingWindow(), window);
    EXPECT_EQ(window->windowTitle(), "Tolvane - Setup");

    state.closeOnboardingWindow();
    // No draining is needed here: closing through the hub lets go of the window at once, unlike
    // the close() of the preferences window.
    EXPECT_EQ(state.onboardingWindow(), nullptr);
}

// The wizard asks before it removes a project or a server: the question opens on Cancel, so a
// Return pressed in haste removes nothing; Escape does not either, only the Remove button does.
TEST_F(HubTest, TheWizardsRemovalQuestionOpensOnCancel) {
    AppState& state = makeHub();
    ProjectHub* projects = state.features().projects.hub;
    ASSERT_TRUE(QDir().mkpath(home.home() + "/shop"));
    projects->addProject(home.home() + "/shop");
    ASSERT_EQ(projects->projects().size(), 1);
    state.showOnboardingWindow();
    auto* model = state.onboardingWindow()->findChild<OnboardingModel*>();
    ASSERT_NE(model, nullptr);
    // The position of the step is looked up because the list of steps belongs to the model. If the
    // step were absent, indexOf would give -1, and the next check would stop the test.
    model->go(int(model->steps().indexOf(SetupStep::menu)));
    ASSERT_EQ(model->currentStep(), SetupStep::menu);
    drainEvents();
    // Searches the window again for every answer, since the list of projects may be rebuilt and an
    // old button pointer could be dead by then. The accessible name includes the project's name,
    // which sets this button apart from others with the same label.
    const auto removeButton = [&] {
        for (QPushButton* button : state.onboardingWindow()->findChildren<QPushButton*>())
            if (button->accessibleName() == QString::fromUtf8("Usuń: shop")) return button;
        // The cast gives both returns the same type, which a lambda without a declared return type
        // requires.
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(removeButton(), nullptr);

    struct Answer {
        const char* name;
        std::function<void(QMessageBox&)> give;
        bool removes;
    };
    // The order matters: Remove comes last because it takes away the only project, and the button
    // needed for the other answers would go with it.
    const Answer answers[] = {
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Remove", [](QMessageBox& box) {
             for (QAbstractButton* button : box.buttons())
                 if (button->text() == QString::fromUtf8("Usuń")) button->click();
         }, true},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        // Filled from inside the question. If no question appears they stay empty, and the
        // comparisons with "Anuluj" fail.
        QString focused, byDefault;
        // Runs inside the question's own loop, once it shows.
        QTimer::singleShot(0, state.onboardingWindow(), [&] {
            // The timer has to be set before the click, because click() does not return until the
            // question is closed. The texts are read before the answer is given, while the box and
            // its buttons are still on screen.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (auto* button = qobject_cast<QAbstractButton*>(box->focusWidget())) focused = button->text();
            if (box->defaultButton()) byDefault = box->defaultButton()->text();
            answer.give(*box);
        });
        QPushButton* remove = removeButton();
        ASSERT_NE(remove, nullptr);
        remove->click();
        // Focus and default button are checked separately: focus decides what the space bar
        // presses, and the default button is what Return presses when no button has focus.
        EXPECT_EQ(focused, "Anuluj");
        EXPECT_EQ(byDefault, "Anuluj");
        EXPECT_EQ(projects->projects().size(), answer.removes ? 0 : 1);
    }
    state.closeOnboardingWindow();
}

}  // namespace
