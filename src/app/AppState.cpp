/*
 * Creates the program's managers through a factory, joins them to each other and keeps the
 * settings, the preferences window and the onboarding window. The constructor makes the managers
 * first, then loads settings and projects, then connects the signals; a development preview stops
 * after the connections and runs on default settings. startFeatureServices() starts the services
 * once, and handleWillTerminate() winds them down once on quitting. A settings change goes into
 * m_settings, then through saveSettings(), and the caller sends stateChanged() itself. Requests
 * that arrive as distributed notifications are carried out on a later turn of the event loop.
 */
#include "app/AppState.h"
#include "platform/LogCategories.h"

#include "agents/AIAgentMonitor.h"
#include "ui/AppIcon.h"
#include "app/FeatureFactory.h"
#include "app/HubPanelModel.h"
#include "app/HubPreferencesModel.h"
#include "app/HubWindow.h"
#include "core/Background.h"
#include "core/Localization.h"
#include "core/SaveFailureText.h"
#include "projects/ProjectHub.h"
#include "ui/DestructiveQuestion.h"
#include "ui/PlainText.h"
#include "ui/ScreenFit.h"
#include "ui/VaneStyle.h"
#include "cleanup/DiskCleanupManager.h"
#include "cleanup/RemovedApplicationPrompt.h"
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/ClipboardExtras.h"
#include "clipboard/ClipboardManager.h"
#include "onboarding/OnboardingModel.h"
#include "clipboard/ClipboardQuickPanel.h"
#include "app/HubClipboardPanel.h"
#include "onboarding/views/OnboardingView.h"
#include "cleanup/CleanupPolicy.h"
#include "core/LaunchAtLogin.h"
#include "core/LiquidGlassSettings.h"
#include "platform/Defaults.h"
#include "platform/DesktopOpener.h"
#include "platform/DistributedCenter.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/SystemAppearance.h"
#include "platform/Terminal.h"
#include "platform/UserNotifications.h"
#include "preferences/views/PreferencesView.h"
#include "tray/DevelopmentWindowController.h"
#include "core/ProjectDetector.h"
#include "projects/ProjectTaskRunner.h"
#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "servers/ProcessManager.h"
#include "ssh/SSHManager.h"
#include "system/power/BatteryVane.h"
#include "system/keepawake/ClamshellControl.h"
#include "system/dimming/DisplayDimmer.h"
#include "system/cleaning/KeyboardCleanManager.h"
#include "system/keepawake/SleepPreventer.h"
#include "system/power/SystemHealthNotifier.h"
#include "windows/AccessibilityWindows.h"
#include "windows/companion/SnapCompanionController.h"
#include "windows/SwitchableWindow.h"
#include "windows/switcher/SystemShortcutInterceptor.h"
#include "windows/layouts/WindowManager.h"
#include "ui/FileDialogDates.h"
#include "windows/switcher/WindowSwitcherManager.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMaxClipboardItemsAtStart = 40;
constexpr int kScanIntervalMs = 2000;
const char* const kAppLeftoversCategory = "tolvane.app-leftovers";

std::optional<QString> showOpenPanel(const OpenPanelRequest& request) {
    QFileDialog dialog(nullptr, request.message, request.directory);
    FileDialogDates::install(dialog);
    dialog.setFileMode(request.chooseFiles ? QFileDialog::ExistingFile : QFileDialog::Directory);
    if (!request.chooseFiles) dialog.setOption(QFileDialog::ShowDirsOnly);
    else dialog.setNameFilters({QStringLiteral("*.desktop"), QStringLiteral("*")});
    // In file mode the desktop entries are the first filter and "*" the second, so files of other
    // kinds can still be picked.
    dialog.setLabelText(QFileDialog::Accept, request.buttonText);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.raise();
    dialog.activateWindow();
    // Cancelling and accepting with nothing selected give the same answer, so a caller has one
    // empty case to handle.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

bool showLeftoversAlert(const LeftoversAlert& alert) {
    QMessageBox box;
    PlainText::setTexts(box, alert.message, alert.informativeText);  // the name comes from the application's entry
    QPushButton* review = box.addButton(alert.reviewButton, QMessageBox::AcceptRole);
    box.addButton(alert.skipButton, QMessageBox::RejectRole);
    box.setDefaultButton(review);
    box.raise();
    box.activateWindow();
    box.exec();
    // Compares the button itself, so closing the box with Escape counts as skipping.
    return box.clickedButton() == review;
}
}  // namespace

// The platform services may be absent: this class tests its pointers to them before calling
// through them, and new code here has to do the same.
AppState::AppState(FeatureFactory& factory, const Platform& platform, bool isDevelopmentPreview,
                   QObject* parent)
    : QObject(parent),
      m_defaults(platform.defaults),
      m_distributed(platform.distributed),
      m_notifications(platform.notifications),
      m_appearance(platform.appearance),
      m_isDevelopmentPreview(isDevelopmentPreview) {
    // The managers, in the order the hub declares them.
    m_taskRunner = factory.makeProjectTaskRunner();
    m_processManager = factory.makeProcessManager();
    m_keyboardCleanManager = factory.makeKeyboardCleanManager();
    m_windowManager = factory.makeWindowManager();
    m_windowSwitcher = factory.makeWindowSwitcherManager();
    m_diskCleanup = factory.makeDiskCleanupManager(m_isDevelopmentPreview);
    m_clipboardBrowser = factory.makeClipboardBrowser();
    m_displayDimmer = factory.makeDisplayDimmer();
    m_sleepPreventer = factory.makeSleepPreventer();
    m_sshManager = factory.makeSSHManager();
    // Said wherever Connect was asked for: the panel that asked may be gone by then.
    connect(m_sshManager.get(), &SSHManager::terminalLaunchFailed, this,
            [this](const QUuid&, const QString& message) { tellAlert(message); });
    const QString appSupportDir = Paths::appSupportDir();
    Paths::ensurePrivateDir(appSupportDir);  // a failure shows up later, where files are used
    // The project hub is handed bare pointers to the process manager and the task runner, so both
    // have to be made before it.
    m_projectHub = std::make_unique<ProjectHub>(
        ProjectHub::Services{m_processManager.get(), m_taskRunner.get(), platform.opener, platform.terminal,
                             [this] { showPreferencesWindow(PreferencesTab::developer); }},
        m_settings, appSupportDir + "/projects.json", m_isDevelopmentPreview);
    m_projectHub->runOpenPanel = showOpenPanel;
    // Kept as a replaceable function. The leftovers prompt looks it up at the moment it asks, so
    // one set later still takes effect.
    runLeftoversAlert = showLeftoversAlert;
    m_snapCompanion = factory.makeSnapCompanionController();
    m_agentMonitor = factory.makeAIAgentMonitor();
    if (AIAgentMonitor* monitor = m_agentMonitor.get()) {
        // The switcher gets the monitor and two callbacks that hold its bare pointer, so they may
        // be called just while the monitor lives.
        m_windowSwitcher->agentMonitor = monitor;
        m_windowSwitcher->agentAccountCount = [monitor] { return int(monitor->switcherAccounts().size()); };
        m_windowSwitcher->refreshAgentQuotas = [monitor] { monitor->refreshQuotasIfNeeded(); };
    }
    m_quitProtection = factory.makeQuitProtectionManager();
    m_quitProtectionPreferences = factory.makeQuitProtectionPreferences();
    m_clipboardExtras = factory.makeClipboardExtras();
    m_systemHealthNotifier = factory.makeSystemHealthNotifier();
    m_accessibilityWindows = factory.makeAccessibilityWindows();
    m_developmentWindow = factory.makeDevelopmentWindowController();
    m_clipboardManager =
        factory.makeClipboardManager(kMaxClipboardItemsAtStart, m_isDevelopmentPreview, false);
    m_clipboardPanel = makeHubClipboardPanel(*this, platform);

    m_panelModel = std::make_unique<HubPanelModel>(*this);
    m_preferencesModel = std::make_unique<HubPreferencesModel>(*this);

    // Views follow the engines they show through the engines' own signals: the hub says only
    // when its own published state changes.
    LocalizationManager& l10n = LocalizationManager::shared();
    connect(&l10n, &LocalizationManager::isPolishChanged, this, [this](bool isPolish) {
        // The title is worked out when it is set, so an open preferences window has to be given it
        // again in the new language.
        if (m_preferencesWindow) m_preferencesWindow->setWindowTitle(preferencesTitle());
        emit isPolishChanged(isPolish);
    });

    if (m_distributed)
        connect(m_distributed, &DistributedCenter::received, this,
                &AppState::handleDistributedNotification);

    // Surfaces follow the desktop in development preview too.
    if (m_appearance) {
        // Applied once by hand, because the signal connected next reports later changes and not
        // the present state.
        applyDesktopAccessibility();
        connect(m_appearance, &SystemAppearance::accessibilityChanged, this, &AppState::applyDesktopAccessibility);
    }

    // The preview ends here: no stored settings, no projects, no periodic scan and no battery
    // vane. m_batteryVane stays null, so code that runs in both modes has to test it.
    if (m_isDevelopmentPreview) {
        connectFeatures();
        return;
    }

    // Comes before the steps that read m_settings: the icon, the battery vane and the clipboard
    // limits would otherwise start from the defaults.
    loadSettings();
    QTimer::singleShot(0, this, [this] { applyAppIcon(); });
    m_projectHub->loadProjects();

    m_batteryVane = factory.makeBatteryVane(m_settings);
    connect(m_batteryVane.get(), &BatteryVane::batteryStatusChanged, this,
            [this](const BatteryStatus& status) { m_sleepPreventer->updatePower(status); });
    // Hands over the status the vane already holds; the signal above brings what changes
    // afterwards.
    m_sleepPreventer->updatePower(m_batteryVane->batteryStatus());
    m_batteryVane->onTriggerKillAll = [self = QPointer<AppState>(this)](const QString&,
                                                                      std::function<void()> done) {
        if (!self) return;
        // The kill runs on a later turn of the event loop, not inside the vane's own call. The hub
        // is tested when the callback is called and again when the timer fires, since it may go in
        // between.
        QTimer::singleShot(0, self.data(), [self, done] {
            if (self) self->m_projectHub->killAll(done);
        });
    };
    // Follows the making of the vane, because connectFeatures() joins the vane's health signal if
    // the vane exists at that moment.
    connectFeatures();

    configureClipboard();
    startPeriodicScan();

    m_isSystemDarkMode = checkSystemDarkMode();
    if (m_appearance)
        connect(m_appearance, &SystemAppearance::changed, this, [this] {
            QTimer::singleShot(0, this, [this] {
                m_isSystemDarkMode = checkSystemDarkMode();
                // The other icon choices do not depend on the desktop being dark, so the icon is
                // left as it is for them.
                if (m_settings.appIcon == AppIconChoice::dynamic) applyAppIcon();
                emit stateChanged();
            });
        });
}

// Gathers bare pointers as they stand at the time of the call. The battery vane is null in a
// development preview, and the leftovers prompt is null until startFeatureServices() has run, so a
// copy taken early can lack them.
HubFeatures AppState::features() const {
    HubFeatures f;
    f.projects = {m_projectHub.get(), m_processManager.get(), m_taskRunner.get()};
    f.system = {m_sleepPreventer.get(), m_batteryVane.get(), m_displayDimmer.get(), m_keyboardCleanManager.get(),
                m_systemHealthNotifier.get()};
    f.windows = {m_windowManager.get(), m_windowSwitcher.get(), m_snapCompanion.get(), m_accessibilityWindows.get()};
    f.clipboard = {m_clipboardManager.get(), m_clipboardBrowser.get(), m_clipboardExtras.get(), m_clipboardPanel.get()};
    f.cleanup = {m_diskCleanup.get(), m_leftoversPrompt.get()};
    f.quit = {m_quitProtection.get(), m_quitProtectionPreferences.get()};
    f.ssh = m_sshManager.get();
    f.agents = m_agentMonitor.get();
    f.developmentWindow = m_developmentWindow.get();
    return f;
}

StatusPanelModel* AppState::panelModel() const { return m_panelModel.get(); }
PreferencesModel* AppState::preferencesModel() const { return m_preferencesModel.get(); }

AppState::~AppState() {
    if (m_defaults) m_defaults->onSaved = nullptr;
    // A move under way ends on its own thread: nothing it still answers may reach the engines that
    // go below, whatever order they go in.
    if (m_windowManager) m_windowManager->cancelMoves();
    // The windows are deleted here by hand, while the engines and models their views use still
    // exist; the members go after this body has ended. Deleting a null pointer does nothing, so a
    // window that was not opened needs no test.
    delete m_preferencesWindow.data();
    delete m_onboardingWindow.data();
}

// ---- published state -------------------------------------------------------------------------

void AppState::setSettings(const VaneSettings& settings) {
    // Stores and announces the settings without writing them; saveSettings() is the step that
    // reaches the disk, the battery vane and the clipboard.
    m_settings = settings;
    emit stateChanged();
}

void AppState::tellAlert(const std::optional<QString>& message) {
    if (!message || !m_notifications) return;
    UserNotification n;
    n.identifier = QStringLiteral("tolvane.alert");
    n.title = QStringLiteral("Tolvane");
    n.body = *message;
    m_notifications->deliver(n);
}

void AppState::tellSettingsSave(const std::optional<Defaults::SaveFailure>& failure) {
    if (!m_notifications) return;
    const QString identifier = QStringLiteral("tolvane.settings-save");
    // No failure means that a save went through, so an earlier notice about a failed one is taken
    // back.
    if (!failure) {
        m_notifications->removeDelivered({identifier});
        return;
    }
    qCWarning(lcApp) << "Settings not saved:" << failure->path << failure->reason;
    // If something stands in the way of the settings file, the notice explains that obstacle;
    // otherwise it gives the reason of the failed save.
    const SafeFile::Obstacle obstacle = m_defaults ? m_defaults->obstacle() : SafeFile::Obstacle{};
    UserNotification n;
    n.identifier = identifier;
    n.title = locDirect("Nie zapisano ustawień", "Settings were not saved");
    // Both values go to one arg() call, which fills them in a single pass: a "%1" or "%2" inside
    // the reason or the path is left as it is.
    n.body = locDirect("Zmiana obowiązuje do zamknięcia programu (%1): %2",
                       "The change lasts until the program quits (%1): %2")
                 .arg(obstacle ? obstacleText(obstacle, failure->path).current()
                               : saveFailureText(failure->refusal, failure->reason),
                      failure->path);
    m_notifications->deliver(n);
}

void AppState::tellSettingsMovedAside() {
    if (!m_defaults || !m_notifications) return;
    // Two separate cases. With an obstacle the file is still in its place and the method ends with
    // that notice; without one, it goes on to ask whether an unreadable file was moved aside.
    if (const SafeFile::Obstacle obstacle = m_defaults->obstacle()) {
        const LocalizedText what = obstacleText(obstacle, m_defaults->filePath());
        qCWarning(lcApp) << "Settings file left as it is, and no setting is saved while it is there:" << what.en;
        // Said in both languages: the chosen one may be in the file that could not be read.
        UserNotification n;
        n.identifier = QStringLiteral("tolvane.settings-obstacle");
        n.title = QStringLiteral("Ustawienia nie są zapisywane / Settings are not saved");
        n.body = QStringLiteral(
                     "%1. Zmiany ustawień nie będą zapisywane, dopóki to się nie zmieni i Tolvane nie zostanie "
                     "uruchomiony ponownie; niczego tam nie zmieniono.\n%2. Changes to the settings are not "
                     "saved until that is mended and Tolvane started again; nothing there was changed.")
                     .arg(what.pl, what.en);
        m_notifications->deliver(n);
    }
    const std::optional<QString> aside = m_defaults->movedAsideTo();
    if (!aside) return;
    qCWarning(lcApp) << "Settings unreadable, started with the defaults; the old file was kept as" << *aside;
    // The language chosen was in the lost file: say it in both, the chosen one cannot be known.
    UserNotification n;
    n.identifier = QStringLiteral("tolvane.settings-moved-aside");
    n.title = QStringLiteral("Nie udało się odczytać ustawień / The settings could not be read");
    // "%1" stands in both sentences, and one arg() call replaces both with the same path.
    n.body = QStringLiteral("Uruchomiono z ustawieniami domyślnymi. Poprzedni plik zachowano jako %1\n"
                            "Started with the default settings. The old file was kept as %1")
                 .arg(*aside);
    m_notifications->deliver(n);
}

void AppState::setSelectedPreferencesTab(PreferencesTab tab) {
    m_selectedPreferencesTab = tab;
    emit stateChanged();
}

// ---- feature services ------------------------------------------------------------------------

void AppState::startFeatureServices() {
    // A second call does nothing, so the prompt is not made twice and the shortcuts are not
    // registered twice.
    if (m_featureServicesStarted) return;
    m_featureServicesStarted = true;

    if (m_notifications) m_notifications->registerCategories({QString(kAppLeftoversCategory)});
    tellSettingsMovedAside();

    QPointer<AppState> self(this);
    // The prompt holds a guarded pointer to the hub. With the hub gone or no alert function set,
    // the answer is false, the same as choosing to skip.
    m_leftoversPrompt = std::make_unique<RemovedApplicationPrompt>(
        *m_diskCleanup, m_notifications,
        [self](const LeftoversAlert& alert) { return self && self->runLeftoversAlert && self->runLeftoversAlert(alert); });
    connect(m_leftoversPrompt.get(), &RemovedApplicationPrompt::cleanupPageRequested, this,
            [this] { showPreferencesWindow(PreferencesTab::diskCleanup); });
    // Installed after its signal is connected, so a request for the cleanup page made from here on
    // has a receiver.
    m_leftoversPrompt->install();
    m_diskCleanup->startTrashMonitorIfEnabled();

    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppState::handleWillTerminate,
                Qt::UniqueConnection);

    m_quitProtection->syncState();

    m_clipboardManager->registerShortcut();

    // The manager is set before start(), so the extras have it when they begin.
    m_clipboardExtras->setManager(m_clipboardManager.get());
    m_clipboardExtras->start();

    // A monitor that is already running is left alone; restarting it here would begin its work
    // again for no reason.
    if (!m_agentMonitor->started()) {
        m_agentMonitor->setStarted(true);
        m_agentMonitor->restart();
    }

    m_sleepPreventer->lid().start();
    m_sleepPreventer->evaluate();

    m_windowSwitcher->registerShortcuts();

    // The companion is started before the window manager, whose requests
    // handleCompanionRequested() may pass on to it.
    m_snapCompanion->start(m_windowManager.get());
    m_windowManager->start();
}

void AppState::connectFeatures() {
    // The hub is the context of every connection: none outlives it, and none needs a guard.
    // A setting that did not reach the disk would be gone at the next start: say so at once
    // (the destructor takes the callback back).
    if (m_defaults)
        m_defaults->onSaved = [this](const std::optional<Defaults::SaveFailure>& failure) { tellSettingsSave(failure); };
    connect(m_processManager.get(), &ProcessManager::scanCompleted, this, &AppState::handleScanCompleted);
    connect(m_clipboardManager.get(), &ClipboardManager::panelRequested, this, [this] { m_clipboardPanel->toggle(); });
    connect(m_agentMonitor.get(), &AIAgentMonitor::workingChanged, this, [this](bool working) {
        // The sleep preventer is evaluated again when the answer changes, not on a repeat of the
        // same one.
        if (working == m_sleepPreventer->agentsWorking()) return;
        m_sleepPreventer->setAgentsWorking(working);
        m_sleepPreventer->evaluate();
    });
    connect(m_windowSwitcher.get(), &WindowSwitcherManager::preferencesRequested, this,
            [this] { showPreferencesWindow(PreferencesTab::windowSwitcher); });
    // The companion goes away before the switcher appears, so that two window pickers are not on
    // screen together.
    connect(m_windowSwitcher.get(), &WindowSwitcherManager::willPresent, this, [this] { m_snapCompanion->dismiss(); });
    connect(m_windowManager.get(), &WindowManager::companionDismissRequested, this,
            [this] { m_snapCompanion->dismiss(); });
    connect(m_windowManager.get(), &WindowManager::companionRequested, this, &AppState::handleCompanionRequested);
    // There is no vane in a development preview, and so no health check to connect.
    if (m_batteryVane)
        connect(m_batteryVane.get(), &BatteryVane::healthCheckDue, this,
                [this](const VaneSettings& settings, bool isOnBattery) {
                    m_systemHealthNotifier->evaluateSystemHealth(settings, isOnBattery,
                                                                 LocalizationManager::shared().isPolish());
                });
}

void AppState::handleWillTerminate() {
    // A direct call and aboutToQuit may both lead here; the second finds the flag set and leaves.
    // Neither this flag nor m_featureServicesStarted is cleared again, so the services cannot be
    // started anew in the same hub.
    if (m_terminated) return;
    m_terminated = true;
    m_snapCompanion->stop();
    m_diskCleanup->stopTrashMonitor();
    m_windowSwitcher->systemShortcut().stop();
    m_clipboardManager->cleanupPreviewStorage();
    m_displayDimmer->cleanup();
    m_sleepPreventer->lid().restoreOnTermination();
    m_agentMonitor->setStarted(false);
    m_agentMonitor->teardown();
    m_quitProtection->stop();
}

void AppState::handleScanCompleted() {
    // The projects are brought up to date first, because the count below is taken from them. Going
    // from 0 to 2 active servers changes the answer and evaluates the sleep preventer; going from
    // 2 to 3 does not.
    m_projectHub->syncProjectStatus();
    const bool running = m_projectHub->activeDevServersCount() > 0;
    if (running != m_sleepPreventer->serversRunning()) {
        m_sleepPreventer->setServersRunning(running);
        m_sleepPreventer->evaluate();
    }
}

void AppState::handleCompanionRequested(const QRect& frame, const SwitchableWindow& source,
                                        const std::optional<SnapWindowMetadata>& metadata) {
    // There are two ways to fill the other half. If the window manager suggests windows of the
    // same application, the companion makes the offer; otherwise the switcher opens with its own
    // title, and the chosen window is moved into the frame.
    if (m_windowManager->suggestSameApp()) {
        m_snapCompanion->suggest(frame, source, metadata);
        return;
    }
    const QString title = LocalizationManager::shared().isPolish()
                              ? QStringLiteral("Wybierz okno do drugiej połowy")
                              : QStringLiteral("Select window for second half");
    m_windowSwitcher->open(
        /*search=*/true, /*backwards=*/false, source.id, title, /*commitsOnRelease=*/true,
        /*triggeringShortcut=*/nullptr,
        [self = QPointer<AppState>(this), frame](const SwitchableWindow& chosen) {
            if (!self) return;
            // An entry without a window has nothing to move, so it is just activated.
            if (!chosen.window) {
                self->m_accessibilityWindows->beginActivation(chosen);
                return;
            }
            // Through the window manager's one mover (the window's own size hints, its earlier
            // moves, the refusal in the manager's last error), then the window comes forward. The
            // work off the main thread holds no engine: the move's answer says where it landed.
            const WindowElement window = *chosen.window;
            self->m_windowManager->moveWindow(
                window,
                [self, frame, window, chosen](const WindowManager::Move& move) -> std::function<void()> {
                    const WindowMoveEnd end = move(frame);
                    // Takes the frame reported after the move, or the target if none was reported.
                    // A move that did not land gives no value: nothing is remembered then, yet the
                    // chosen window still comes forward.
                    const std::optional<QRect> landed =
                        end.landed() ? std::optional(end.frame.value_or(end.target)) : std::nullopt;
                    return [self, window, chosen, landed] {
                        // The move takes time, and the hub may be gone when its answer arrives.
                        if (!self) return;
                        if (landed) self->m_windowManager->remember(window, *landed);
                        self->m_accessibilityWindows->beginActivation(chosen);
                    };
                },
                /*report=*/true);
        });
}

// ---- settings --------------------------------------------------------------------------------

void AppState::loadSettings() {
    // Leaves the defaults in m_settings unless something readable is stored. A missing value is a
    // first start and not a failure, so nothing is set aside for it.
    if (!m_defaults) return;
    const std::optional<QJsonValue> stored = m_defaults->value(kSettingsKey);
    if (!stored) return;
    const std::optional<QByteArray> blob = m_defaults->data(kSettingsKey);
    // Something is stored but not as bytes: the raw value is kept in m_unreadableSettings and the
    // defaults stay.
    if (!blob) {
        m_unreadableSettings = *stored;
        return;
    }
    const SettingsDecodeResult decoded = VaneSettings::decode(*blob);
    // A partly readable value is used and kept as well: with one unreadable field the decoded
    // settings apply, while the whole stored value waits to be put aside by the next save.
    if (!decoded.settings || !decoded.unreadableFields.isEmpty()) m_unreadableSettings = *stored;
    if (decoded.settings) m_settings = *decoded.settings;
}

void AppState::saveSettings() {
    // A preview writes nothing to disk; the clipboard still has to follow the changed settings.
    if (m_isDevelopmentPreview) {
        configureClipboard();
        return;
    }
    if (m_defaults) {
        if (m_unreadableSettings) {
            // Keep what could not be read, so no stored choice is lost to this save.
            QString key = QString::fromLatin1(kUnreadableSettingsKey);
            // Looks for a free key so that an earlier kept value is not overwritten. If the plain
            // key and ".1" are taken, the loop stops at ".2".
            for (int n = 1; m_defaults->value(key); ++n)
                key = QString::fromLatin1(kUnreadableSettingsKey) + '.' + QString::number(n);
            // Written before the settings key below is overwritten, which is what holds the
            // unreadable value until now. The reset that follows keeps later saves from storing
            // another copy.
            m_defaults->setValue(key, *m_unreadableSettings);
            m_unreadableSettings.reset();
        }
        m_defaults->setData(kSettingsKey, m_settings.encode());
    }
    if (m_batteryVane) m_batteryVane->setSettings(m_settings);
    configureClipboard();
}

void AppState::prepareClipboardPanel() {
    // With recording off the panel is not made ready in advance.
    if (m_clipboardPanel && isClipboardRecordingEnabled()) m_clipboardPanel->prepare();
}

bool AppState::isClipboardRecordingEnabled() const {
    // Switching the history off wins in both modes. When it is on, a preview goes by its own flag
    // and the normal program waits until onboarding is completed.
    if (!m_settings.enableClipboardHistory) return false;
    return m_isDevelopmentPreview ? m_previewClipboardEnabled : m_settings.hasCompletedOnboarding;
}

void AppState::configureClipboard() {
    m_clipboardManager->configure(isClipboardRecordingEnabled(), int(m_settings.clipboardMaxItems));
}

void AppState::setClipboardRecordingEnabled(bool enabled) {
    m_settings.enableClipboardHistory = enabled;
    if (m_isDevelopmentPreview) {
        m_previewClipboardEnabled = enabled;
        saveSettings();
        emit stateChanged();
        return;
    }
    saveSettings();
    emit stateChanged();
    // Before onboarding is completed the choice is stored, but isClipboardRecordingEnabled() still
    // answers false; the onboarding window opens so that the user can finish it.
    if (enabled && !m_settings.hasCompletedOnboarding) showOnboardingWindow();
}

void AppState::setPreviewClipboardEnabled(bool enabled) {
    m_previewClipboardEnabled = enabled;
    // Changes the preview's flag without touching the stored choice: with the history switched off
    // in the settings, true still does not start recording.
    m_clipboardManager->configure(enabled && m_settings.enableClipboardHistory,
                                  int(m_settings.clipboardMaxItems));
    emit stateChanged();
}

void AppState::startPeriodicScan() {
    // Scans once right away, so the first result does not have to wait for the 2000 ms interval.
    m_processManager->scanActivePorts();
    // A steady scan comes back only while the projects wait for one (ProjectHub says so).
    m_processManager->scan().startPeriodic(kScanIntervalMs);
}

std::optional<int> AppState::scanIntervalMs() const {
    return m_processManager ? m_processManager->scan().periodicIntervalMs() : std::nullopt;
}

// ---- distributed notifications ---------------------------------------------------------------

namespace {
QVariantMap withoutReopen(QVariantMap userInfo) {
    // Without the key, the second call of openPreferencesFromNotification() takes the ordinary
    // path instead of asking about reopening again.
    userInfo.remove(QString::fromLatin1(AppState::kReopenKey));
    return userInfo;
}
}  // namespace

void AppState::handleDistributedNotification(const QString& name, const QVariantMap& userInfo) {
    // Handled before the preview test, so preferences open in a development preview too, while the
    // other names below are ignored there.
    if (name == QLatin1String("tolvane.openPreferences")) {
        openPreferencesFromNotification(userInfo);
        return;
    }
    if (m_isDevelopmentPreview) return;
    if (name == QLatin1String("tolvane.setTheme")) {
        setThemeFromNotification(userInfo);
    } else if (name == QLatin1String("tolvane.testNotification")) {
        QTimer::singleShot(0, this, [this] {
            m_systemHealthNotifier->sendTestNotification(SystemAlertType::uptimeAndSwap, true);
        });
    } else if (name == QLatin1String("tolvane.clearDeliveredNotifications")) {
        if (m_notifications) m_notifications->removeAllDelivered();
    }
}

void AppState::openPreferencesFromNotification(const QVariantMap& userInfo) {
    // A reopen request is first put to shouldHandleReopen, together with whether some top-level
    // window is visible. If it refuses, no window opens.
    if (userInfo.value(QString::fromLatin1(kReopenKey)).toBool() && shouldHandleReopen) {
        QTimer::singleShot(0, this, [this, userInfo] {
            bool visible = false;
            for (QWidget* window : QApplication::topLevelWidgets()) visible = visible || window->isVisible();
            // Tested again because the function may have been cleared between the request and this
            // turn; without it the request is granted.
            if (!shouldHandleReopen || shouldHandleReopen(visible)) openPreferencesFromNotification(withoutReopen(userInfo));
        });
        return;
    }
    std::optional<QString> tabName;
    const QVariant value = userInfo.value(QStringLiteral("tab"));
    // A tab that is missing or not text leaves the name empty, and an unknown name gives no tab;
    // both end at the system monitoring page.
    if (value.typeId() == QMetaType::QString) tabName = value.toString();
    QTimer::singleShot(0, this, [this, tabName] {
        const std::optional<PreferencesTab> tab =
            tabName ? preferencesTabFromRawValue(*tabName) : std::nullopt;
        showPreferencesWindow(tab.value_or(PreferencesTab::systemMonitoring));
    });
}

void AppState::setThemeFromNotification(const QVariantMap& userInfo) {
    const QVariant value = userInfo.value(QStringLiteral("theme"));
    if (value.typeId() != QMetaType::QString) return;
    const QString theme = value.toString();
    QTimer::singleShot(0, this, [this, theme] {
        // "dark" and "obsidianGlass" both mean the glass theme. Any other text, an unknown name
        // included, gives classicDark; a value that is not text was turned away above.
        m_settings.theme = (theme == QLatin1String("dark") || theme == QLatin1String("obsidianGlass"))
                               ? AppTheme::obsidianGlass
                               : AppTheme::classicDark;
        saveSettings();
        emit stateChanged();
    });
}

// ---- windows ---------------------------------------------------------------------------------

QWidget* AppState::preferencesWindow() const { return m_preferencesWindow.data(); }
QWidget* AppState::onboardingWindow() const { return m_onboardingWindow.data(); }

QString AppState::preferencesTitle() const {
    if (m_isDevelopmentPreview) return QStringLiteral("Tolvane - Development");
    return LocalizationManager::shared().isPolish() ? QStringLiteral("Ustawienia")
                                                    : QStringLiteral("Settings");
}

QString AppState::onboardingTitle() const {
    return LocalizationManager::shared().isPolish() ? QStringLiteral("Tolvane - Konfiguracja")
                                                    : QStringLiteral("Tolvane - Setup");
}

namespace {
void hostContent(QWidget* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void bringToFront(QWidget* window) {
    // show() alone would leave a minimized window minimized, so it is restored first.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

void AppState::placePreferencesWindow(QWidget* window) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!m_isDevelopmentPreview || !screen) {
        ScreenFit::placeOnScreen(window);
        return;
    }
    // Near the top-right corner of the main screen, never closer than 20 to its left edge.
    const QRect visible = screen->availableGeometry();
    // right() is the last pixel inside the area, hence the + 1. On an area from 0 to 1919 a window
    // 780 wide goes to 1920 - 780 - 20 = 1120. On one 700 wide the sum is -100, and the left limit
    // of 20 is used.
    const int x = std::max(visible.left() + 20, visible.right() + 1 - window->width() - 20);
    window->move(x, visible.top() + 80);
}

void AppState::showPreferencesWindow(PreferencesTab tab) {
    // The tab is set before a window is built, so a new view can start on it and an open one hears
    // of the change through stateChanged().
    setSelectedPreferencesTab(tab);
    // An open window is used again. windowWillClose() clears the pointer, so after a close the
    // next call builds a fresh one.
    if (!m_preferencesWindow) {
        auto* window = new HubWindow();
        connect(window, &HubWindow::willClose, this, &AppState::windowWillClose);
        window->setWindowTitle(preferencesTitle());
        window->setMinimumSize(740, 560);
        window->resize(740, 620);
        hostContent(window, new PreferencesView(m_preferencesModel.get(), m_isDevelopmentPreview));
        window->resize(780, 620);
        placePreferencesWindow(window);
        m_preferencesWindow = window;
    }
    m_preferencesWindow->setWindowTitle(preferencesTitle());
    bringToFront(m_preferencesWindow);
}

void AppState::showOnboardingWindow() {
    if (!m_onboardingWindow) {
        auto* window = new HubWindow();
        connect(window, &HubWindow::willClose, this, &AppState::windowWillClose);
        window->setWindowTitle(onboardingTitle());
        window->setMinimumSize(760, 620);
        window->resize(980, 760);
        // Made without a parent, since the view that will own it needs the model first. Once the
        // view is its parent, the model is deleted together with the view.
        auto* model = new OnboardingModel(onboardingServices());
        connect(model, &OnboardingModel::completed, this, &AppState::closeOnboardingWindow);
        OnboardingPages::Actions actions;
        actions.chooseFolder = [window](const QString& message) -> std::optional<QString> {
            QFileDialog dialog(window, message, QDir::homePath());
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOptions(QFileDialog::ShowDirsOnly);
            // Adds hidden folders to the filter, so that a folder whose name begins with a dot can
            // be chosen.
            dialog.setFilter(dialog.filter() | QDir::Hidden);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
            return dialog.selectedFiles().first();
        };
        actions.confirm = [window](const QString& title, const QString& message) {
            QMessageBox box(window);
            PlainText::setTexts(box, title, message);  // the name is the user's own
            QPushButton* remove =
                DestructiveQuestion::addButtons(box, locDirect("Usuń", "Remove"), locDirect("Anuluj", "Cancel"));
            box.exec();
            // True just for the remove button; cancelling or closing the box counts as a refusal.
            return box.clickedButton() == remove;
        };
        const QString programFolder = QCoreApplication::applicationDirPath();
        // The program's folder and the action that reveals it are set together, and just when the
        // program runs from outside the system folders. Otherwise both stay empty.
        if (!OnboardingPages::isSystemProgramFolder(programFolder)) {
            actions.programFolder = programFolder;
            actions.revealProgram = [programFolder] {
                return QDesktopServices::openUrl(QUrl::fromLocalFile(programFolder));
            };
        }
        auto* view = new OnboardingView(*model, std::move(actions));
        model->setParent(view);
        hostContent(window, view);
        ScreenFit::placeOnScreen(window);
        m_onboardingWindow = window;
    }
    m_onboardingWindow->setWindowTitle(onboardingTitle());
    bringToFront(m_onboardingWindow);
}

// Gives onboarding its access to the engines as pointers and callbacks. The callbacks hold the hub
// itself, so the model must not call them after the hub is gone; the destructor deletes the
// onboarding window before the engines go.
OnboardingModel::Services AppState::onboardingServices() {
    OnboardingModel::Services s;
    // Reads m_settings at each call and returns a copy, so onboarding can edit it freely; nothing
    // changes here until it is handed to saveSettings.
    s.settings = [this] { return m_settings; };
    s.saveSettings = [this](const VaneSettings& settings) {
        m_settings = settings;
        saveSettings();
        emit stateChanged();
    };
    s.switcher = m_windowSwitcher.get();
    s.windows = m_windowManager.get();
    s.clipboardExtras = m_clipboardExtras.get();
    s.clipboardShortcut = [this] { return m_clipboardManager->shortcut(); };
    s.agents = m_agentMonitor.get();
    s.keepAwake = m_sleepPreventer.get();
    s.cleanup = m_diskCleanup.get();
    s.glass = &LiquidGlassSettings::shared();
    s.launchAtLogin = &LaunchAtLogin::shared();
    s.projects = m_projectHub.get();
    s.ssh = m_sshManager.get();
    // Null in a development preview, where no vane is made.
    s.batteryVane = m_batteryVane.get();
    // Window and input access is a fact of the X11 session, read by the switcher.
    s.windowAccess = [this] { return m_windowSwitcher->isTrusted(); };
    s.requestWindowAccess = [this] { m_windowSwitcher->refreshPermission(); };
    s.hasFullDiskAccess = [] { return CleanupPolicy::hasFullDiskAccess(); };
    if (m_notifications) {
        // The notifications may go away before the question is asked. The asker then still gets an
        // answer, an empty one; without notifications at the start the callback is left unset.
        QPointer<UserNotifications> notifications(m_notifications);
        s.queryNotifications = [notifications](std::function<void(std::optional<bool>)> answer) {
            if (notifications) notifications->queryAvailability(std::move(answer));
            else answer(std::nullopt);
        };
    }
    return s;
}

void AppState::closeOnboardingWindow() {
    if (HubWindow* window = m_onboardingWindow) {
        // Cleared before close(), so windowWillClose() no longer recognises the window and does
        // not handle it a second time. The deletion is put off because this runs from a signal of
        // the model, which lives inside that window.
        m_onboardingWindow = nullptr;
        window->close();
        window->deleteLater();
    }
}

void AppState::windowWillClose(QObject* window) {
    if (!window) return;
    // Runs while the window is still closing, so it is deleted later and not on the spot. Clearing
    // the pointer now lets the next request build a new window even before the deletion happens.
    if (window == m_preferencesWindow) {
        m_preferencesWindow->deleteLater();
        m_preferencesWindow = nullptr;
    } else if (window == m_onboardingWindow) {
        m_onboardingWindow->deleteLater();
        m_onboardingWindow = nullptr;
    }
}

// ---- appearance ------------------------------------------------------------------------------

bool AppState::checkSystemDarkMode() const {
    if (m_appearance) return m_appearance->isDark();
    // Without a desktop service the window colour decides: lightness runs from 0 to 255, so a grey
    // of 48 counts as dark and one of 240 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void AppState::applyDesktopAccessibility() {
    if (!m_appearance) return;
    VaneStyle::setAccessibility({.reduceMotion = m_appearance->reduceMotion(),
                                 .reduceTransparency = m_appearance->reduceTransparency(),
                                 .increasedContrast = m_appearance->increasedContrast()});
}

void AppState::applyAppIcon() {
    // Asks the system now rather than reading isSystemDarkMode(), which may not be updated yet.
    const QString name = AppIcon::variantName(m_settings.appIcon, checkSystemDarkMode());
    // If the variant cannot be loaded, an empty icon is set, and appIconChanged() is still sent.
    m_appIcon = AppIcon::loadIconImage(name).value_or(QIcon());
    QGuiApplication::setWindowIcon(m_appIcon);
    emit appIconChanged();
}

