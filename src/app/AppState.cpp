#include "app/AppState.h"

#include "agents/AIAgentMonitor.h"
#include "app/AppIcon.h"
#include "app/FeatureFactory.h"
#include "app/HubWindow.h"
#include "app/Localization.h"
#include "app/ProjectStore.h"
#include "app/VaneStyle.h"
#include "cleanup/DiskCleanupManager.h"
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/ClipboardExtras.h"
#include "clipboard/ClipboardManager.h"
#include "onboarding/OnboardingView.h"
#include "platform/Defaults.h"
#include "platform/DesktopOpener.h"
#include "platform/DistributedCenter.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/SystemAppearance.h"
#include "platform/Terminal.h"
#include "platform/UserNotifications.h"
#include "preferences/PreferencesView.h"
#include "projects/DevelopmentWindowController.h"
#include "projects/ProjectDetector.h"
#include "projects/ProjectTaskRunner.h"
#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "servers/ProcessManager.h"
#include "ssh/SSHManager.h"
#include "system/BatteryVane.h"
#include "system/ClamshellControl.h"
#include "system/DisplayDimmer.h"
#include "system/KeyboardCleanManager.h"
#include "system/SleepPreventer.h"
#include "system/SystemHealthNotifier.h"
#include "windows/AccessibilityWindows.h"
#include "windows/SnapCompanionController.h"
#include "windows/SwitchableWindow.h"
#include "windows/SystemShortcutInterceptor.h"
#include "windows/WindowManager.h"
#include "windows/WindowSwitcherManager.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPalette>
#include <QJsonDocument>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMaxClipboardItemsAtStart = 40;
constexpr int kScanIntervalMs = 2000;
const char* const kAppLeftoversCategory = "tolvane.app-leftovers";

std::optional<QString> showOpenPanel(const OpenPanelRequest& request) {
    QFileDialog dialog(nullptr, request.message, request.directory);
    dialog.setFileMode(request.chooseFiles ? QFileDialog::ExistingFile : QFileDialog::Directory);
    if (!request.chooseFiles) dialog.setOption(QFileDialog::ShowDirsOnly);
    else dialog.setNameFilters({QStringLiteral("*.desktop"), QStringLiteral("*")});
    dialog.setLabelText(QFileDialog::Accept, request.buttonText);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}
}  // namespace

AppState::AppState(FeatureFactory& factory, const Platform& platform, bool isDevelopmentPreview,
                   QObject* parent)
    : QObject(parent),
      m_defaults(platform.defaults),
      m_distributed(platform.distributed),
      m_notifications(platform.notifications),
      m_appearance(platform.appearance),
      m_opener(platform.opener),
      m_terminal(platform.terminal),
      m_isDevelopmentPreview(isDevelopmentPreview) {
    // The managers, in the order the hub declares them.
    m_taskRunner = factory.makeProjectTaskRunner();
    m_processManager = factory.makeProcessManager();
    m_keyboardCleanManager = factory.makeKeyboardCleanManager();
    m_windowManager = factory.makeWindowManager();
    m_windowSwitcher = factory.makeWindowSwitcherManager();
    m_diskCleanup = factory.makeDiskCleanupManager();
    m_clipboardBrowser = factory.makeClipboardBrowser();
    m_displayDimmer = factory.makeDisplayDimmer();
    m_sleepPreventer = factory.makeSleepPreventer();
    m_sshManager = factory.makeSSHManager();
    m_appSupportDir = Paths::appSupportDir();
    Paths::ensurePrivateDir(m_appSupportDir);  // a failure shows up later, where files are used
    m_projectStore = std::make_unique<ProjectStore>(projectsFilePath());
    runOpenPanel = showOpenPanel;
    m_snapCompanion = factory.makeSnapCompanionController();
    m_agentMonitor = factory.makeAIAgentMonitor();
    m_quitProtection = factory.makeQuitProtectionManager();
    m_quitProtectionPreferences = factory.makeQuitProtectionPreferences();
    m_clipboardExtras = factory.makeClipboardExtras();
    m_systemHealthNotifier = factory.makeSystemHealthNotifier();
    m_accessibilityWindows = factory.makeAccessibilityWindows();
    m_developmentWindow = factory.makeDevelopmentWindowController();
    m_clipboardManager =
        factory.makeClipboardManager(kMaxClipboardItemsAtStart, m_isDevelopmentPreview, false);

    forwardChanges(m_taskRunner.get());
    forwardChanges(m_processManager.get());
    forwardChanges(m_clipboardManager.get());
    forwardChanges(m_displayDimmer.get());
    forwardChanges(m_sleepPreventer.get());
    forwardChanges(m_keyboardCleanManager.get());
    forwardChanges(m_windowManager.get());
    LocalizationManager& l10n = LocalizationManager::shared();
    forwardChanges(&l10n);
    connect(&l10n, &LocalizationManager::isPolishChanged, this, [this](bool isPolish) {
        if (m_preferencesWindow) m_preferencesWindow->setWindowTitle(preferencesTitle());
        emit isPolishChanged(isPolish);
    });

    if (m_distributed)
        connect(m_distributed, &DistributedCenter::received, this,
                &AppState::handleDistributedNotification);

    m_processManager->onScanCompleted = [self = QPointer<AppState>(this)] {
        if (self) self->handleScanCompleted();
    };

    // Surfaces follow the desktop in development preview too.
    if (m_appearance) {
        applyDesktopAccessibility();
        connect(m_appearance, &SystemAppearance::accessibilityChanged, this, &AppState::applyDesktopAccessibility);
    }

    if (m_isDevelopmentPreview) return;

    loadSettings();
    QTimer::singleShot(0, this, [this] { applyAppIcon(); });
    loadProjects();

    m_batteryVane = factory.makeBatteryVane(m_settings);
    forwardChanges(m_batteryVane.get());
    connect(m_batteryVane.get(), &BatteryVane::batteryStatusChanged, this,
            [this](const BatteryStatus& status) { m_sleepPreventer->updatePower(status); });
    m_sleepPreventer->updatePower(m_batteryVane->batteryStatus());
    m_batteryVane->onTriggerKillAll = [self = QPointer<AppState>(this)](const QString&,
                                                                      std::function<void()> done) {
        if (!self) return;
        QTimer::singleShot(0, self.data(), [self, done] {
            if (self) self->killAll(done);
        });
    };
    m_batteryVane->onHealthCheck = [self = QPointer<AppState>(this)](const VaneSettings& settings,
                                                                    bool isOnBattery) {
        if (self) self->m_systemHealthNotifier->evaluateSystemHealth(
            settings, isOnBattery, LocalizationManager::shared().isPolish());
    };

    configureClipboard();
    startPeriodicScan();

    m_isSystemDarkMode = checkSystemDarkMode();
    if (m_appearance)
        connect(m_appearance, &SystemAppearance::changed, this, [this] {
            QTimer::singleShot(0, this, [this] {
                m_isSystemDarkMode = checkSystemDarkMode();
                if (m_settings.appIcon == AppIconChoice::dynamic) applyAppIcon();
                emit changed();
            });
        });
}

AppState::~AppState() {
    delete m_preferencesWindow.data();
    delete m_onboardingWindow.data();
}

void AppState::forwardChanges(QObject* source) {
    if (!source) return;
    // Every manager publishes through a changed() signal; forward it as the hub's own.
    connect(source, SIGNAL(changed()), this, SIGNAL(changed()));
}

// ---- published state -------------------------------------------------------------------------

void AppState::setProjects(const QList<Project>& projects) {
    m_projects = projects;
    emit changed();
}

void AppState::setFocusedProjectID(std::optional<QUuid> id) {
    m_focusedProjectID = id;
    emit changed();
}

void AppState::setSettings(const VaneSettings& settings) {
    m_settings = settings;
    emit changed();
}

void AppState::setAlertMessage(std::optional<QString> message) {
    m_alertMessage = std::move(message);
    emit changed();
}

void AppState::setSelectedCategory(const QString& category) {
    m_selectedCategory = category;
    emit changed();
}

void AppState::setSearchQuery(const QString& query) {
    m_searchQuery = query;
    emit changed();
}

void AppState::setActiveSection(ActiveViewSection section) {
    m_activeSection = section;
    emit changed();
}

void AppState::setSelectedPreferencesTab(PreferencesTab tab) {
    m_selectedPreferencesTab = tab;
    emit changed();
}

void AppState::setActivationPolicy(ActivationPolicy policy) {
    // There is no dock on Linux; the policy is kept so views and the reopen logic can ask for it.
    m_activationPolicy = policy;
}

// ---- feature services ------------------------------------------------------------------------

void AppState::startFeatureServices() {
    if (m_featureServicesStarted) return;
    m_featureServicesStarted = true;

    if (m_notifications) m_notifications->registerCategories({QString(kAppLeftoversCategory)});

    m_diskCleanup->onTrashedApplication = [self = QPointer<AppState>(this)](const TrashedApplication&) {
        // The leftovers flow comes with disk cleanup.
        if (!self) return;
    };
    m_diskCleanup->startTrashMonitorIfEnabled();

    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppState::handleWillTerminate,
                Qt::UniqueConnection);

    m_quitProtection->syncState();

    m_clipboardManager->onRequestPanel = [self = QPointer<AppState>(this)] {
        // The quick panel comes with the clipboard history.
        if (!self) return;
    };
    m_clipboardManager->registerShortcut();

    m_clipboardExtras->setManager(m_clipboardManager.get());
    m_clipboardExtras->start();

    m_agentMonitor->onWorkingChanged = [self = QPointer<AppState>(this)](bool working) {
        if (!self) return;
        if (working != self->m_sleepPreventer->agentsWorking()) {
            self->m_sleepPreventer->setAgentsWorking(working);
            self->m_sleepPreventer->evaluate();
        }
    };
    if (!m_agentMonitor->started()) {
        m_agentMonitor->setStarted(true);
        m_agentMonitor->restart();
    }

    m_sleepPreventer->lid().start();
    m_sleepPreventer->evaluate();

    m_windowSwitcher->onOpenPreferences = [self = QPointer<AppState>(this)] {
        if (self) self->showPreferencesWindow(PreferencesTab::windowSwitcher);
    };
    m_windowSwitcher->onWillPresent = [self = QPointer<AppState>(this)] {
        if (self) self->m_snapCompanion->dismiss();
    };
    m_windowSwitcher->registerShortcuts();

    m_snapCompanion->start(m_windowManager.get());
    m_windowManager->onDismissCompanion = [self = QPointer<AppState>(this)] {
        if (self) self->m_snapCompanion->dismiss();
    };
    m_windowManager->onCompanionRequested =
        [self = QPointer<AppState>(this)](const QRect& frame, const SwitchableWindow& source,
                                          const std::optional<SnapWindowMetadata>& metadata) {
            if (self) self->handleCompanionRequested(frame, source, metadata);
        };
    m_windowManager->start();
}

void AppState::handleWillTerminate() {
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
    syncProjectStatus();
    const bool running = activeDevServersCount() > 0;
    if (running != m_sleepPreventer->serversRunning()) {
        m_sleepPreventer->setServersRunning(running);
        m_sleepPreventer->evaluate();
    }
}

void AppState::handleCompanionRequested(const QRect& frame, const SwitchableWindow& source,
                                        const std::optional<SnapWindowMetadata>& metadata) {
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
            AccessibilityWindows* ax = self->m_accessibilityWindows.get();
            if (chosen.window && ax->setFrame(frame, *chosen.window)) {
                const QRect actual = ax->frame(*chosen.window).value_or(frame);
                self->m_windowManager->remember(*chosen.window, actual);
            }
            ax->beginActivation(chosen);
        });
}

// ---- settings --------------------------------------------------------------------------------

void AppState::loadSettings() {
    if (!m_defaults) return;
    const std::optional<QJsonValue> stored = m_defaults->value(kSettingsKey);
    if (!stored) return;
    const std::optional<QByteArray> blob = m_defaults->data(kSettingsKey);
    if (!blob) {
        m_unreadableSettings = *stored;
        return;
    }
    const SettingsDecodeResult decoded = VaneSettings::decode(*blob);
    if (!decoded.settings || !decoded.unreadableFields.isEmpty()) m_unreadableSettings = *stored;
    if (decoded.settings) m_settings = *decoded.settings;
}

void AppState::saveSettings() {
    if (m_isDevelopmentPreview) {
        configureClipboard();
        return;
    }
    if (m_defaults) {
        if (m_unreadableSettings) {
            // Keep what could not be read, so no stored choice is lost to this save.
            m_defaults->setValue(kUnreadableSettingsKey, *m_unreadableSettings);
            m_unreadableSettings.reset();
        }
        m_defaults->setData(kSettingsKey, m_settings.encode());
    }
    if (m_batteryVane) m_batteryVane->setSettings(m_settings);
    configureClipboard();
}

bool AppState::isClipboardRecordingEnabled() const {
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
        emit changed();
        return;
    }
    saveSettings();
    emit changed();
    if (enabled && !m_settings.hasCompletedOnboarding) showOnboardingWindow();
}

void AppState::setPreviewClipboardEnabled(bool enabled) {
    m_previewClipboardEnabled = enabled;
    m_clipboardManager->configure(enabled && m_settings.enableClipboardHistory,
                                  int(m_settings.clipboardMaxItems));
    emit changed();
}

void AppState::startPeriodicScan() {
    m_processManager->scanActivePorts();
    m_scanTimer = std::make_unique<QTimer>();
    m_scanTimer->setInterval(kScanIntervalMs);
    connect(m_scanTimer.get(), &QTimer::timeout, this, [self = QPointer<AppState>(this)] {
        QTimer::singleShot(0, self.data(), [self] {
            if (self) self->m_processManager->scanActivePorts();
        });
    });
    m_scanTimer->start();
}

// ---- distributed notifications ---------------------------------------------------------------

namespace {
QVariantMap withoutReopen(QVariantMap userInfo) {
    userInfo.remove(QString::fromLatin1(AppState::kReopenKey));
    return userInfo;
}
}  // namespace

void AppState::handleDistributedNotification(const QString& name, const QVariantMap& userInfo) {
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
    if (userInfo.value(QString::fromLatin1(kReopenKey)).toBool() && shouldHandleReopen) {
        QTimer::singleShot(0, this, [this, userInfo] {
            bool visible = false;
            for (QWidget* window : QApplication::topLevelWidgets()) visible = visible || window->isVisible();
            if (!shouldHandleReopen || shouldHandleReopen(visible)) openPreferencesFromNotification(withoutReopen(userInfo));
        });
        return;
    }
    std::optional<QString> tabName;
    const QVariant value = userInfo.value(QStringLiteral("tab"));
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
        m_settings.theme = (theme == QLatin1String("dark") || theme == QLatin1String("obsidianGlass"))
                               ? AppTheme::obsidianGlass
                               : AppTheme::classicDark;
        saveSettings();
        emit changed();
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
void centreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void hostContent(QWidget* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void bringToFront(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

void AppState::placePreferencesWindow(QWidget* window) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!m_isDevelopmentPreview || !screen) {
        centreOnScreen(window);
        return;
    }
    // Near the top-right corner of the main screen, never closer than 20 to its left edge.
    const QRect visible = screen->availableGeometry();
    const int x = std::max(visible.left() + 20, visible.right() + 1 - window->width() - 20);
    window->move(x, visible.top() + 80);
}

void AppState::showPreferencesWindow(PreferencesTab tab) {
    setSelectedPreferencesTab(tab);
    setActivationPolicy(ActivationPolicy::Regular);
    if (!m_preferencesWindow) {
        auto* window = new HubWindow();
        connect(window, &HubWindow::willClose, this, &AppState::windowWillClose);
        window->setWindowTitle(preferencesTitle());
        window->setMinimumSize(740, 560);
        window->resize(740, 620);
        hostContent(window, new PreferencesView(this, m_isDevelopmentPreview));
        window->resize(780, 620);
        placePreferencesWindow(window);
        m_preferencesWindow = window;
    }
    m_preferencesWindow->setWindowTitle(preferencesTitle());
    bringToFront(m_preferencesWindow);
}

void AppState::showOnboardingWindow() {
    setActivationPolicy(ActivationPolicy::Regular);
    if (!m_onboardingWindow) {
        auto* window = new HubWindow();
        connect(window, &HubWindow::willClose, this, &AppState::windowWillClose);
        window->setWindowTitle(onboardingTitle());
        window->setMinimumSize(760, 620);
        window->resize(980, 760);
        centreOnScreen(window);
        QPointer<AppState> self(this);
        hostContent(window, new OnboardingView(this, [self] {
                        if (self) self->closeOnboardingWindow();
                    }));
        m_onboardingWindow = window;
    }
    m_onboardingWindow->setWindowTitle(onboardingTitle());
    bringToFront(m_onboardingWindow);
}

void AppState::closeOnboardingWindow() {
    if (HubWindow* window = m_onboardingWindow) {
        m_onboardingWindow = nullptr;
        window->close();
        window->deleteLater();
    }
    setActivationPolicy(ActivationPolicy::Accessory);
}

void AppState::windowWillClose(QObject* window) {
    if (!window) return;
    if (window == m_preferencesWindow) {
        m_preferencesWindow->deleteLater();
        m_preferencesWindow = nullptr;
        if (!m_isDevelopmentPreview) setActivationPolicy(ActivationPolicy::Accessory);
    } else if (window == m_onboardingWindow) {
        m_onboardingWindow->deleteLater();
        m_onboardingWindow = nullptr;
        setActivationPolicy(ActivationPolicy::Accessory);
    }
}

// ---- appearance ------------------------------------------------------------------------------

bool AppState::checkSystemDarkMode() const {
    if (m_appearance) return m_appearance->isDark();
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
    m_appIcon = AppIcon::loadIconImage(name).value_or(QIcon());
    QGuiApplication::setWindowIcon(m_appIcon);
    emit appIconChanged();
}

// ---- projects: list and storage ---------------------------------------------------------------

QString AppState::projectsFilePath() const { return m_appSupportDir + "/projects.json"; }

void AppState::loadProjects() { m_projects = m_projectStore->load(); }

void AppState::saveProjects() {
    if (m_isDevelopmentPreview) return;
    m_projectStore->save(m_projects);  // a failed write keeps the list in memory; the next save retries
}

const Project* AppState::findProject(const QUuid& id) const {
    for (const Project& project : m_projects)
        if (project.id == id) return &project;
    return nullptr;
}

Project* AppState::findProject(const QUuid& id) {
    for (Project& project : m_projects)
        if (project.id == id) return &project;
    return nullptr;
}

QString AppState::projectCategory(const QString& command) {
    const QString lower = command.toLower();
    for (const char* word : {"uvicorn", "fastapi", "flask", "django", "nest"})
        if (lower.contains(QLatin1String(word))) return QStringLiteral("API");
    if (lower.contains(QLatin1String("docker"))) return QStringLiteral("Docker");
    return QStringLiteral("Web");
}

void AppState::addProject(const QString& folderPath) {
    const QString path = folderPath;
    // Looked up by the path exactly as given: another spelling is another project.
    const auto found = std::find_if(m_projects.begin(), m_projects.end(),
                                    [&](const Project& p) { return p.path == path; });
    if (found != m_projects.end()) {
        Project* existing = &*found;
        // No bookmarks here: the folder is opened by its path. An older bookmark is dropped.
        existing->folderBookmark.reset();
        if (!existing->taskCommands) existing->taskCommands = ProjectDetector::taskCommands(path);
        const QUuid id = existing->id;
        m_processManager->setFolderAccessIssue(id, false);
        m_processManager->setProjectError(id, false);
        m_processManager->setProjectMessage(id, locDirect("Ponownie wskazano folder. Możesz uruchomić projekt.",
                                                          "Folder reselected. You can run the project."));
        emit changed();
        saveProjects();
        return;
    }

    Project project;
    project.id = QUuid::createUuid();
    project.name = QFileInfo(QDir::cleanPath(path)).fileName();
    project.path = path;
    project.envVars = ProjectDetector::parseEnvFiles(path);
    const std::optional<int> port = ProjectDetector::detectPort(project.envVars, path);
    if (port) project.port = *port;
    project.detectedCommand = ProjectDetector::detectCommand(path, port);
    project.category = projectCategory(project.detectedCommand);
    project.taskCommands = ProjectDetector::taskCommands(path);
    project.autoKillOnSleep = true;
    project.isFavorite = false;
    m_projects.append(project);
    emit changed();
    saveProjects();
    QPointer<AppState> self(this);
    QTimer::singleShot(300, this, [self] {
        if (self) self->m_processManager->scanActivePorts();
    });
}

void AppState::chooseAndAddProject() {
    OpenPanelRequest request;
    request.buttonText = locDirect("Dodaj projekt", "Add project");
    request.message = locDirect("Wskaż folder aplikacji deweloperskiej", "Select development application folder");
    if (const auto chosen = runOpenPanel ? runOpenPanel(request) : std::nullopt) addProject(*chosen);
}

void AppState::addDiscoveredProcessAsProject(const ActivePortProcess& listener) {
    if (listener.cwd && !listener.cwd->isEmpty()) addProject(*listener.cwd);
}

void AppState::reauthorizeProjectFolder(const QUuid& id) {
    const Project* project = findProject(id);
    if (!project || m_processManager->busyProjects().contains(id)) return;
    const QString name = project->name;
    const QString path = project->path;
    OpenPanelRequest request;
    request.directory = QFileInfo(QDir::cleanPath(path)).absolutePath();
    request.buttonText = locDirect("Wybierz folder", "Select folder");
    request.message =
        locDirect(QString::fromUtf8("Wskaż folder „") + name +
                      QString::fromUtf8("”, aby zezwolić aplikacji na odczyt plików i uruchamianie polecenia projektu."),
                  "Select folder \"" + name + "\" to allow the app to read files and run project commands.");
    const auto chosen = runOpenPanel ? runOpenPanel(request) : std::nullopt;
    if (!chosen) return;
    if (QDir::cleanPath(*chosen) == QDir::cleanPath(path)) {
        // The stored path stays exactly as it was registered.
        addProject(path);
        return;
    }
    if (!findProject(id)) return;
    m_processManager->setProjectError(id, true);
    m_processManager->setProjectMessage(
        id, locDirect("Wybrano inny folder. Wskaż %1 lub dodaj nową lokalizację jako osobny projekt.",
                      "Different folder selected. Select %1 or add new location as a separate project.")
                .arg(path));
}

void AppState::removeProject(const QUuid& id) {
    if (m_taskRunner->isBusy(id) || m_restartingProjects.contains(id)) return;
    const Project* project = findProject(id);
    if (!project || m_processManager->busyProjects().contains(id)) return;
    QPointer<AppState> self(this);
    auto remove = [self, id] {
        if (!self) return;
        self->m_projects.removeIf([&](const Project& p) { return p.id == id; });
        emit self->changed();
        self->saveProjects();
    };
    if (isProjectActive(*project)) {
        m_processManager->stopProject(*project, [self, id, remove] {
            if (!self || self->m_processManager->projectErrors().contains(id)) return;  // kept: the stop failed
            remove();
        });
        return;
    }
    remove();
}

void AppState::toggleFavorite(const QUuid& id) {
    Project* project = findProject(id);
    if (!project) return;
    project->isFavorite = !project->isFavorite;
    emit changed();
    saveProjects();
}

void AppState::saveProjectCommands(const QUuid& id, const QString& serverCommand, const ProjectTaskCommands& tasks) {
    Project* project = findProject(id);
    if (!project) return;
    project->customCommand =
        serverCommand.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(serverCommand);
    project->taskCommands = tasks.normalized();
    emit changed();
    saveProjects();
}

// ---- projects: status --------------------------------------------------------------------------

void AppState::syncProjectStatus() {
    const QList<ActivePortProcess>& listeners = m_processManager->devProcesses();
    // Every path is resolved once per sync: the pairs below would otherwise touch the disk
    // projects × listeners × projects times on every scan.
    QHash<QString, QString> resolved;
    auto resolve = [&resolved](const QString& path) -> const QString& {
        auto it = resolved.find(path);
        if (it == resolved.end()) it = resolved.insert(path, ServerControl::resolvedPath(path));
        return *it;
    };
    auto belongs = [&](const QString& directory, const QString& projectPath) {
        return ServerControl::belongsResolved(resolve(directory), resolve(projectPath));
    };
    // The project whose folder holds the directory most closely: longest stored path, first wins.
    auto closestProject = [&](const QString& directory) -> qsizetype {
        qsizetype pick = -1;
        for (qsizetype i = 0; i < m_projects.size(); ++i) {
            if (!belongs(directory, m_projects[i].path)) continue;
            if (pick < 0 || m_projects[i].path.size() > m_projects[pick].path.size()) pick = i;
        }
        return pick;
    };
    for (qsizetype index = 0; index < m_projects.size(); ++index) {
        Project& project = m_projects[index];
        const ActivePortProcess* server = nullptr;
        for (const ActivePortProcess& listener : listeners) {
            if (!listener.cwd || !belongs(*listener.cwd, project.path)) continue;
            if (closestProject(*listener.cwd) == index) {
                server = &listener;
                break;
            }
        }
        if (server) {
            project.isRunning = true;
            project.activePort = server->port;
            project.activePid = server->pid;
            const QUuid id = project.id;
            if (m_processManager->projectMessages().contains(id) && !m_processManager->projectErrors().contains(id) &&
                !m_processManager->busyProjects().contains(id))
                m_processManager->setProjectMessage(id, std::nullopt);
            continue;
        }
        if (project.port && project.activePid) {
            const auto byPort = std::find_if(listeners.begin(), listeners.end(), [&](const ActivePortProcess& l) {
                return l.port == *project.port && !l.cwd && l.pid == *project.activePid;
            });
            if (byPort != listeners.end()) {
                project.isRunning = true;
                project.activePort = byPort->port;
                continue;
            }
        }
        project.isRunning = false;
        project.activePort.reset();
        project.activePid.reset();
    }
    emit changed();
}

QList<ActivePortProcess> AppState::unassignedDevProcesses() const {
    QList<ActivePortProcess> result;
    for (const ActivePortProcess& listener : m_processManager->devProcesses()) {
        bool claimed = false;
        for (const Project& project : m_projects) {
            const std::optional<qint64> port = project.activePort ? project.activePort : project.port;
            if (project.isRunning && port && *port == listener.port) claimed = true;
            if (listener.cwd && (*listener.cwd == project.path ||
                                 listener.cwd->startsWith(project.path + "/")))
                claimed = true;
            if (claimed) break;
        }
        if (!claimed) result << listener;
    }
    return result;
}

int AppState::activeDevServersCount() const {
    int running = 0;
    for (const Project& project : m_projects)
        if (project.isRunning) ++running;
    return running + int(unassignedDevProcesses().size());
}

QString AppState::menuBarTitle() const {
    switch (m_settings.menuBarDisplayMode) {
    case MenuBarDisplayMode::iconOnly:
        return {};
    case MenuBarDisplayMode::smartPort: {
        QList<const Project*> running;
        for (const Project& project : m_projects)
            if (project.isRunning) running << &project;
        if (!running.isEmpty()) {
            if (const auto port = running.first()->effectivePort()) {
                QString title = ":" + QString::number(*port);
                if (running.size() > 1) title += " +" + QString::number(running.size() - 1);
                return title;
            }
        }
        const QList<ActivePortProcess> unassigned = unassignedDevProcesses();
        if (unassigned.isEmpty()) return {};
        QString title = ":" + QString::number(unassigned.first().port);
        if (unassigned.size() > 1) title += " +" + QString::number(unassigned.size() - 1);
        return title;
    }
    case MenuBarDisplayMode::portCount: {
        const int count = activeDevServersCount();
        return count < 1 ? QString() : " " + QString::number(count);
    }
    }
    return {};
}

// ---- projects: actions -------------------------------------------------------------------------

bool AppState::isProjectActive(const Project& project) const {
    return project.isRunning || m_processManager->hasLaunchedProject(project.id);
}

void AppState::toggleProject(const QUuid& id) {
    if (m_restartingProjects.contains(id)) return;
    const Project* project = findProject(id);
    if (!project || m_processManager->busyProjects().contains(id)) return;
    const Project copy = *project;
    if (isProjectActive(copy)) m_processManager->stopProject(copy);
    else m_processManager->startProject(copy);
}

void AppState::finishRestart(const QUuid& id) {
    m_restartingProjects.remove(id);
    emit changed();
}

void AppState::restartProject(const QUuid& id) {
    const Project* project = findProject(id);
    if (!project || m_processManager->busyProjects().contains(id) || m_restartingProjects.contains(id)) return;
    m_restartingProjects.insert(id);
    emit changed();
    const Project copy = *project;
    QPointer<AppState> self(this);
    auto startAgain = [self, id] {
        if (!self) return;
        if (self->m_processManager->projectErrors().contains(id)) return self->finishRestart(id);
        const Project* current = self->findProject(id);
        // The record as it is now: changes made during the stop apply to the start.
        if (!current || !self->m_processManager->startProject(*current, [self, id] {
                if (self) self->finishRestart(id);
            }))
            self->finishRestart(id);
    };
    if (isProjectActive(copy)) {
        if (!m_processManager->stopProject(copy, startAgain)) finishRestart(id);
        return;
    }
    startAgain();
}

struct AppState::KillAllRun {
    QList<Project> projects;
    qsizetype nextProject = 0;
    std::function<void()> done;
};

void AppState::killAll(std::function<void()> done) {
    auto run = std::make_shared<KillAllRun>();
    // Only opted-in registered projects: a listener the user never registered (a notebook, a
    // database) may hold unsaved work and is left alone.
    for (const Project& project : m_projects)
        if (project.autoKillOnSleep) run->projects.append(project);
    run->done = std::move(done);
    continueKillAll(run);
}

void AppState::continueKillAll(const std::shared_ptr<KillAllRun>& run) {
    QPointer<AppState> self(this);
    auto next = [self, run] {
        if (self) self->continueKillAll(run);
    };
    // One stop at a time: each continues the run when it has settled.
    while (run->nextProject < run->projects.size()) {
        const Project& project = run->projects[run->nextProject++];
        if (!isProjectActive(project)) continue;
        if (m_processManager->stopProject(project, next)) return;
    }
    m_processManager->scanActivePorts();
    if (run->done) run->done();
}

void AppState::killProcess(const ActivePortProcess& listener) { m_processManager->stopProcess(listener); }

void AppState::openInBrowser(const QUrl& url) {
    if (!m_opener) return;
    QStringList browsers;
    switch (m_settings.defaultBrowser) {
    case DefaultBrowserChoice::system: break;
    case DefaultBrowserChoice::chrome:
        browsers = {"google-chrome.desktop", "com.google.Chrome.desktop"};
        break;
    case DefaultBrowserChoice::arc: browsers = {"company.thebrowser.Browser.desktop"}; break;
    case DefaultBrowserChoice::safari: browsers = {"com.apple.Safari.desktop"}; break;
    }
    // A browser that is not installed falls back to the user's default.
    if (browsers.isEmpty() || !m_opener->openUrlWithApplication(browsers, url)) m_opener->openUrl(url);
}

void AppState::chooseProjectEditor(const QUuid& id) {
    if (!findProject(id)) return;
    OpenPanelRequest request;
    request.chooseFiles = true;
    request.directory = QStringLiteral("/usr/share/applications");
    request.buttonText = locDirect("Wybierz edytor", "Select editor");
    request.message = locDirect("Wybierz aplikację, w której chcesz otwierać ten projekt.",
                                "Select application to open this project with.");
    const auto chosen = runOpenPanel ? runOpenPanel(request) : std::nullopt;
    if (!chosen) return;
    Project* project = findProject(id);
    if (!project) return;
    project->editorApplicationPath = *chosen;
    emit changed();
    saveProjects();
}

void AppState::openProjectEditor(const QUuid& id) {
    const Project* project = findProject(id);
    if (!project) return;
    if (!project->editorApplicationPath) {
        chooseProjectEditor(id);
        project = findProject(id);
        if (!project || !project->editorApplicationPath) return;
    }
    if (!m_opener) return;
    const auto error = m_opener->openFolderWithApplication(*project->editorApplicationPath, project->path);
    if (!error) return;
    const QString message = locDirect("Nie udało się otworzyć edytora: %1. Wybierz aplikację ponownie w sesji projektu.",
                                      "Failed to open editor: %1. Select application again in project session.")
                                .arg(*error);
    QPointer<AppState> self(this);
    QTimer::singleShot(0, this, [self, id, message] {
        if (!self) return;
        self->m_processManager->setProjectError(id, true);
        self->m_processManager->setProjectMessage(id, message);
    });
}

void AppState::openInTerminal(const QString& path) {
    if (m_terminal) m_terminal->openFolder(path);  // a terminal that cannot start is ignored
}

void AppState::openInFinder(const QString& path) {
    if (m_opener) m_opener->showFolder(path);
}

void AppState::copyToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
