#include "windows/LiveWindowSwitcherManager.h"

#include "core/Background.h"
#include "core/HotKeyManager.h"
#include "core/Localization.h"
#include "platform/KeyCodes.h"
#include "platform/WindowServer.h"
#include "windows/AccessibilityWindows.h"
#include "windows/SwitcherNavigation.h"
#include "windows/SwitcherPanelFrame.h"
#include "windows/SystemShortcutPolicy.h"

#include <QCoreApplication>
#include <QFuture>
#include <QSet>
#include <algorithm>
#include <limits>

namespace {
constexpr quint32 kKeyReturn = 36;
constexpr quint32 kKeyDelete = 51;
constexpr quint32 kKeyEnter = 76;
constexpr quint32 kKeyLeft = 123;
constexpr quint32 kKeyRight = 124;
constexpr quint32 kKeyDown = 125;
constexpr quint32 kKeyUp = 126;
const QString kTabMarker = QStringLiteral("-tab-");

bool isTab(const SwitchableWindow& entry) { return entry.tab.has_value(); }

// The id a committed entry is remembered under: a tab counts as its window.
QString recentID(const SwitchableWindow& entry) {
    const int at = entry.id.indexOf(kTabMarker);
    return at < 0 ? entry.id : entry.id.left(at);
}

int indexOfID(const QList<SwitchableWindow>& list, const QString& id) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return -1;
}
}  // namespace

LiveWindowSwitcherManager::LiveWindowSwitcherManager(Services services, QObject* parent)
    : WindowSwitcherManager(parent), m_services(std::move(services)) {
    if (!m_services.windows) m_services.windows = m_services.ownedWindows.get();
    m_pool.setMaxThreadCount(2);
    m_settings = SwitcherSettings::load(m_services.defaults);
    m_trusted = m_services.trusted ? m_services.trusted() : true;
    m_releaseTimer.setInterval(kModifierPollMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] { modifierTick(m_watchToken); });
    if (m_services.windowServer) {
        WindowServer* server = m_services.windowServer;
        connect(server, &WindowServer::activeWindowChanged, this, [this, server] {
            QPointer<LiveWindowSwitcherManager> self(this);
            runInBackground([self, server] {
                const std::optional<quint64> active = server->activeWindow();
                const std::optional<WindowFacts> facts = active ? server->facts(*active) : std::nullopt;
                if (!facts || facts->pid == 0) return;
                const qint32 pid = facts->pid;
                QMetaObject::invokeMethod(self, [self, pid] { if (self) self->applicationActivated(pid); },
                                          Qt::QueuedConnection);
            });
        });
    }
    connect(&hotKeys(), &HotKeyManager::changed, this, &LiveWindowSwitcherManager::checkPendingRegistrations);
}

LiveWindowSwitcherManager::~LiveWindowSwitcherManager() {
    if (m_windowRead) m_windowRead->cancelled = true;
    if (m_tabRead) m_tabRead->cancelled = true;
    m_pool.waitForDone();
    unregisterEscapeCancel();
}

HotKeyManager& LiveWindowSwitcherManager::hotKeys() const {
    return m_services.hotKeys ? *m_services.hotKeys : HotKeyManager::shared();
}

void LiveWindowSwitcherManager::runInBackground(std::function<void()> work) {
    if (m_services.runInBackground) m_services.runInBackground(std::move(work));
    else m_pool.start(std::move(work));
}

void LiveWindowSwitcherManager::notify() {
    emit presentationChanged();
    emit changed();
}

// ---- settings ------------------------------------------------------------------------------

void LiveWindowSwitcherManager::persist() { m_settings.persist(m_services.defaults); }

void LiveWindowSwitcherManager::setEnabled(bool enabled) {
    m_settings.enabled = enabled;
    persist();
    registerShortcuts();
    emit changed();
}

void LiveWindowSwitcherManager::setPreferSystemShortcut(bool value) {
    m_settings.preferSystemShortcut = value;
    SwitcherSettings::storePreferSystemShortcut(m_services.defaults, value);
    registerShortcuts();
    emit changed();
}

void LiveWindowSwitcherManager::setTypeToSearch(bool value) {
    m_settings.typeToSearch = value;
    SwitcherSettings::storeTypeToSearch(m_services.defaults, value);
    emit changed();
}

void LiveWindowSwitcherManager::setIncludeMinimized(bool value) {
    m_settings.includeMinimized = value;
    persist();
    emit changed();
}

void LiveWindowSwitcherManager::setShortcut(const VaneShortcut& shortcut) {
    m_settings.shortcut = shortcut;
    persist();
    registerShortcuts();
    emit changed();
}

void LiveWindowSwitcherManager::setSearchShortcut(const VaneShortcut& shortcut) {
    m_settings.searchShortcut = shortcut;
    persist();
    registerShortcuts();
    emit changed();
}

void LiveWindowSwitcherManager::setLayout(WindowSwitcherLayout layout) {
    m_settings.layout = layout;
    SwitcherSettings::storeLayout(m_services.defaults, layout);
    if (isShown()) updatePanelFrame();
    else discardHiddenPanel();
    notify();
}

void LiveWindowSwitcherManager::setIconStyle(SwitcherIconStyle style) {
    m_settings.iconStyle = style;
    SwitcherSettings::storeIconStyle(m_services.defaults, style);
    discardHiddenPanel();
    notify();
}

void LiveWindowSwitcherManager::useCustomShortcut() {
    if (SwitcherSettings::isCommandTab(m_settings.customShortcut)) m_settings.customShortcut = SwitcherSettings::kOptionTab;
    m_updatingShortcutPreference = true;
    setShortcut(m_settings.customShortcut);
    setPreferSystemShortcut(false);
    m_updatingShortcutPreference = false;
    registerShortcuts();
}

void LiveWindowSwitcherManager::setCustomShortcut(const VaneShortcut& recorded) {
    const bool commandTab = SwitcherSettings::isCommandTab(recorded);
    m_updatingShortcutPreference = true;
    if (commandTab) {
        m_settings.shortcut = SwitcherSettings::kCommandTab;
    } else {
        m_settings.customShortcut = recorded;
        m_settings.shortcut = recorded;
    }
    persist();
    setPreferSystemShortcut(commandTab);
    m_updatingShortcutPreference = false;
    registerShortcuts();
    emit changed();
}

void LiveWindowSwitcherManager::useCommandTabShortcut() {
    m_updatingShortcutPreference = true;
    setShortcut(SwitcherSettings::kCommandTab);
    setPreferSystemShortcut(true);
    m_updatingShortcutPreference = false;
    registerShortcuts();
}

void LiveWindowSwitcherManager::refreshPermission() {
    m_trusted = m_services.trusted ? m_services.trusted() : true;
    // Registers again only when the state changed since the last registration, so a
    // combination the window manager holds is not grabbed afresh at every press.
    if (m_settings.enabled && m_settings.preferSystemShortcut && m_registeredTrust && *m_registeredTrust != m_trusted)
        registerShortcuts();
}

// ---- registration --------------------------------------------------------------------------

void LiveWindowSwitcherManager::registerShortcuts() {
    if (m_updatingShortcutPreference) return;
    m_lastReceivedShortcut.reset();
    m_changingShortcuts = true;
    SystemShortcutInterceptor& tap = *m_services.interceptor;
    tap.onStatusChange = [this](bool running, const std::optional<QString>& message) { handleTapStatus(running, message); };
    tap.stop();
    HotKeyManager& keys = hotKeys();
    keys.unregister(HotKeyIds::SwitcherNext);
    keys.unregister(HotKeyIds::SwitcherPrevious);
    keys.unregister(HotKeyIds::SwitcherSearch);
    m_registrationError.reset();
    m_systemShortcutError.reset();
    m_systemShortcutActive = false;
    m_activeShortcut.reset();
    m_registrationPending = false;
    m_pendingCarbon.reset();
    m_pendingSearch = false;
    m_registeredTrust = m_trusted;

    if (m_settings.enabled) {
        QPointer<LiveWindowSwitcherManager> self(this);
        if (m_settings.preferSystemShortcut) {
            const VaneShortcut shortcut = m_settings.shortcut;
            const bool started = tap.start(
                shortcut, [self] { if (self) self->modifierReleased(); },
                [self] { if (self && self->isShown()) self->hide(); },
                [self, shortcut](bool backwards) {
                    if (!self) return;
                    self->m_lastReceivedShortcut = shortcut;
                    self->open(false, backwards, std::nullopt, std::nullopt, true, &shortcut, {});
                });
            if (started) m_activeShortcut = shortcut;
            else registerCarbonSwitching(SwitcherSettings::kOptionTab);
        } else if (SwitcherSettings::isCommandTab(m_settings.shortcut)) {
            registerCarbonSwitching(SwitcherSettings::kOptionTab);
            m_registrationError = locDirect(
                "⌘Tab obsługuje pulpit. Wybierz tryb ⌘Tab, aby go przejąć; na razie dostępny jest ⌥Tab.",
                "⌘Tab is handled by the desktop. Choose ⌘Tab mode to take it over; for now ⌥Tab is available.");
        } else {
            registerCarbonSwitching(m_settings.shortcut);
        }

        const qint32 status = keys.registerShortcut(HotKeyIds::SwitcherSearch, m_settings.searchShortcut, [self] {
            if (self) self->open(true, false, std::nullopt, std::nullopt, true, nullptr, {});
        });
        if (status != 0) {
            m_registrationError = locDirect("Skrót wyszukiwania jest zajęty. Wybierz inny skrót.",
                                            "Search shortcut is busy. Choose a different shortcut.");
        } else if (keys.recording()) {
            m_pendingSearch = true;
            m_registrationPending = true;
        }
        if (!m_panel) {
            QMetaObject::invokeMethod(this, [self] {
                if (self && self->m_settings.enabled) self->makePanelIfNeeded();
            }, Qt::QueuedConnection);
        }
        warmCache();
    }
    m_changingShortcuts = false;
    emit changed();
}

void LiveWindowSwitcherManager::registerCarbonSwitching(const VaneShortcut& shortcut) {
    HotKeyManager& keys = hotKeys();
    QPointer<LiveWindowSwitcherManager> self(this);
    auto action = [self, shortcut](bool backwards) {
        if (!self) return;
        self->m_lastReceivedShortcut = shortcut;
        self->open(false, backwards, std::nullopt, std::nullopt, true, &shortcut, {});
    };
    const qint32 next = keys.registerShortcut(HotKeyIds::SwitcherNext, shortcut, [action] { action(false); });
    const VaneShortcut previousShortcut{shortcut.keyCode, shortcut.modifiers ^ KeyCodes::kShift};
    const qint32 previous = next != 0 ? next
                                      : keys.registerShortcut(HotKeyIds::SwitcherPrevious, previousShortcut,
                                                              [action] { action(true); });
    if (next != 0 || previous != 0) {
        keys.unregister(HotKeyIds::SwitcherNext);
        keys.unregister(HotKeyIds::SwitcherPrevious);
        m_activeShortcut.reset();
        m_registrationError =
            locDirect(QStringLiteral("Skrót %1 jest zajęty lub niedostępny. Wybierz inny skrót.").arg(shortcut.label()),
                      QStringLiteral("Shortcut %1 is busy or unavailable. Choose a different shortcut.")
                          .arg(shortcut.label()));
        return;
    }
    m_activeShortcut = shortcut;
    if (keys.recording()) {
        // Only remembered for now: the grab is tried when the recording ends.
        m_pendingCarbon = shortcut;
        m_registrationPending = true;
    }
}

void LiveWindowSwitcherManager::checkPendingRegistrations() {
    HotKeyManager& keys = hotKeys();
    if (!m_registrationPending || keys.recording()) return;
    m_registrationPending = false;
    if (m_pendingCarbon) {
        const VaneShortcut shortcut = *m_pendingCarbon;
        m_pendingCarbon.reset();
        if (!keys.isGrabbed(HotKeyIds::SwitcherNext) || !keys.isGrabbed(HotKeyIds::SwitcherPrevious)) {
            keys.unregister(HotKeyIds::SwitcherNext);
            keys.unregister(HotKeyIds::SwitcherPrevious);
            m_activeShortcut.reset();
            m_registrationError = locDirect(
                QStringLiteral("Skrót %1 jest zajęty lub niedostępny. Wybierz inny skrót.").arg(shortcut.label()),
                QStringLiteral("Shortcut %1 is busy or unavailable. Choose a different shortcut.").arg(shortcut.label()));
        }
    }
    if (m_pendingSearch) {
        m_pendingSearch = false;
        if (!keys.isGrabbed(HotKeyIds::SwitcherSearch))
            m_registrationError = locDirect("Skrót wyszukiwania jest zajęty. Wybierz inny skrót.",
                                            "Search shortcut is busy. Choose a different shortcut.");
    }
    emit changed();
}

void LiveWindowSwitcherManager::handleTapStatus(bool running, const std::optional<QString>& message) {
    m_systemShortcutActive = running;
    m_systemShortcutError = message;
    if (!running && message && !m_changingShortcuts && m_settings.enabled && m_settings.preferSystemShortcut)
        registerCarbonSwitching(SwitcherSettings::kOptionTab);
    emit changed();
}

// ---- presentation --------------------------------------------------------------------------

QList<SwitchableWindow> LiveWindowSwitcherManager::results() const {
    const QString needle = m_query.trimmed();
    if (needle.isEmpty()) return m_items;
    QList<SwitchableWindow> out;
    for (const SwitchableWindow& entry : m_items)
        if (entry.appName.contains(needle, Qt::CaseInsensitive) || entry.title.contains(needle, Qt::CaseInsensitive))
            out.append(entry);
    return out;
}

std::optional<SwitchableWindow> LiveWindowSwitcherManager::selected() const {
    const QList<SwitchableWindow> shown = results();
    if (m_selectedIndex < 0 || m_selectedIndex >= shown.size()) return std::nullopt;
    return shown[m_selectedIndex];
}

void LiveWindowSwitcherManager::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    updatePanelFrame();
    notify();
}

void LiveWindowSwitcherManager::setSelectedIndex(int index) {
    m_selectedIndex = index;
    notify();
}

void LiveWindowSwitcherManager::setTabNotice(const std::optional<QString>& notice) {
    m_tabNotice = notice;
    notify();
}

bool LiveWindowSwitcherManager::isExcluded(const SwitchableWindow& entry) const {
    if (!m_excludingID) return false;
    return entry.id == *m_excludingID || entry.id.startsWith(*m_excludingID + kTabMarker);
}

void LiveWindowSwitcherManager::open(bool search, bool backwards, const std::optional<QString>& excludingID,
                                     const std::optional<QString>& title, bool commitsOnRelease,
                                     const VaneShortcut* triggeringShortcut,
                                     std::function<void(const SwitchableWindow&)> onSelect) {
    m_releaseShortcut = triggeringShortcut ? *triggeringShortcut : m_activeShortcut.value_or(m_settings.shortcut);
    if (isShown() && !onSelect) {
        if (search) {
            beginSearch();
        } else {
            if (!m_commitsOnRelease) {
                m_commitsOnRelease = true;
                watchModifierRelease();
            }
            if (m_stickySearch) {
                m_stickySearch = false;
                m_query.clear();
                m_commitsOnRelease = true;
                watchModifierRelease();
                updatePanelFrame();
            }
            move(backwards ? -1 : 1);
        }
        return;
    }
    if (onWillPresent) onWillPresent();
    m_services.windows->cancelPendingActivation();
    hide();
    m_selectionHandler = std::move(onSelect);
    m_commitsOnRelease = commitsOnRelease;
    m_tabNotice.reset();
    m_titleOverride = title;
    m_excludingID = excludingID;
    m_pendingSteps = backwards ? -1 : 1;
    refreshPermission();
    m_query.clear();
    m_stickySearch = search;
    if (search) ++m_searchFocusRequest;
    m_isRefreshing = true;
    ++m_generation;
    buildFirstList();
    showPanel();
    if (m_commitsOnRelease && !search) registerEscapeCancel();
    if (m_settings.layout == WindowSwitcherLayout::vertical && refreshAgentQuotas) refreshAgentQuotas();
    if (m_commitsOnRelease && !search) watchModifierRelease();
    startWindowRead(m_generation);
    notify();
}

QList<RunningAppDescriptor> LiveWindowSwitcherManager::orderedApps(QList<RunningAppDescriptor> apps) const {
    const qint32 own = qint32(QCoreApplication::applicationPid());
    apps.removeIf([own](const RunningAppDescriptor& app) { return app.pid == own; });
    const std::optional<qint32> front = m_frontmostPid;
    const QList<qint32> recent = m_recentPIDs;
    auto rank = [&](qint32 pid) {
        const int at = recent.indexOf(pid);
        return at < 0 ? std::numeric_limits<int>::max() : at;
    };
    std::stable_sort(apps.begin(), apps.end(), [&](const RunningAppDescriptor& a, const RunningAppDescriptor& b) {
        if (front && a.pid == *front) return b.pid != *front;
        if (front && b.pid == *front) return false;
        return rank(a.pid) < rank(b.pid);
    });
    for (RunningAppDescriptor& app : apps)
        if (app.name.isEmpty()) app.name = QStringLiteral("Aplikacja");
    return apps;
}

void LiveWindowSwitcherManager::buildFirstList() {
    const QList<RunningAppDescriptor> apps = orderedApps(m_knownApps);
    if (!m_snapshotTrust || !m_snapshotIncludesMinimized || *m_snapshotTrust != m_trusted ||
        *m_snapshotIncludesMinimized != m_settings.includeMinimized) {
        m_snapshot.clear();
        m_snapshotTrust = m_trusted;
        m_snapshotIncludesMinimized = m_settings.includeMinimized;
    }
    QSet<qint32> listed;
    for (const RunningAppDescriptor& app : apps) listed.insert(app.pid);
    for (auto it = m_snapshot.begin(); it != m_snapshot.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_snapshot.erase(it);

    QList<SwitchableWindow> seeded = SwitcherSnapshot::seed(apps, m_snapshot, m_settings.includeMinimized);
    seeded.removeIf([this](const SwitchableWindow& entry) { return isExcluded(entry); });

    std::optional<QString> anchor;
    if (m_frontmostPid) {
        for (const SwitchableWindow& entry : seeded)
            if (entry.pid == *m_frontmostPid && m_lastWindowID && entry.id == *m_lastWindowID) anchor = entry.id;
        if (!anchor)
            for (const SwitchableWindow& entry : seeded)
                if (entry.pid == *m_frontmostPid) {
                    anchor = entry.id;
                    break;
                }
    }
    m_items = SwitcherNavigation::ordered(seeded, anchor, m_recentWindowIDs);
    if (m_stickySearch) {
        m_selectedIndex = 0;
    } else {
        std::optional<int> current;
        if (anchor) current = indexOfID(m_items, *anchor);
        m_selectedIndex = SwitcherNavigation::initialIndex(int(m_items.size()), current, m_pendingSteps);
    }
    ++m_presentationID;
}

void LiveWindowSwitcherManager::startWindowRead(quint64 token) {
    if (m_windowRead) m_windowRead->cancelled = true;
    auto state = std::make_shared<ReadState>();
    m_windowRead = state;
    QPointer<LiveWindowSwitcherManager> self(this);
    AccessibilityWindows* windows = m_services.windows;
    const bool trusted = m_trusted;
    const bool includeMinimized = m_settings.includeMinimized;
    runInBackground([=] {
        if (state->cancelled) return;
        const QList<RunningAppDescriptor> apps = windows->runningApplications();
        const std::optional<QString> focused = trusted ? windows->focusedWindowID() : std::nullopt;
        QHash<qint32, RunningAppDescriptor> byPid;
        for (const RunningAppDescriptor& app : apps) byPid.insert(app.pid, app);
        SwitcherDiscovery discovery;
        discovery.focusedID = focused;
        discovery.windows = windows->windows(
            apps, includeMinimized, false,
            [&](qint32 pid, const QList<SwitchableWindow>& entries) {
                if (state->cancelled) return;
                discovery.groups.insert(pid, entries);
                const SwitcherSnapshotGroup group{byPid.value(pid), entries};
                QMetaObject::invokeMethod(self, [self, token, pid, group] {
                    if (self && self->m_generation == token) self->m_snapshot.insert(pid, group);
                }, Qt::QueuedConnection);
            },
            [state] { return state->cancelled.load(); });
        if (state->cancelled) return;
        QMetaObject::invokeMethod(self, [self, token, apps, discovery, state] {
            if (!self || state->cancelled || self->m_generation != token) return;
            self->applyDiscovery(token, apps, discovery);
        }, Qt::QueuedConnection);
    });
}

void LiveWindowSwitcherManager::applyDiscovery(quint64 token, const QList<RunningAppDescriptor>& read,
                                               const SwitcherDiscovery& discovery) {
    m_knownApps = read;
    const QList<RunningAppDescriptor> apps = orderedApps(read);
    for (const RunningAppDescriptor& app : apps) m_snapshot.insert(app.pid, {app, discovery.groups.value(app.pid)});
    const std::optional<SwitchableWindow> was = selected();
    const int wasIndex = m_selectedIndex;

    // Entries follow the applications' order; within one, the window layer's front-to-back order.
    QList<SwitchableWindow> entries;
    for (const RunningAppDescriptor& app : apps)
        for (const SwitchableWindow& entry : discovery.groups.value(app.pid))
            if (!isExcluded(entry)) entries.append(entry);
    m_items = SwitcherNavigation::ordered(entries, discovery.focusedID, m_recentWindowIDs);

    const QList<SwitchableWindow> shown = results();
    int index = -1;
    if (was) {
        index = indexOfID(shown, was->id);
        if (index < 0)
            for (int i = 0; i < shown.size(); ++i)
                if (shown[i].pid == was->pid) {
                    index = i;
                    break;
                }
    }
    if (index < 0) index = shown.isEmpty() ? 0 : std::clamp(wasIndex, 0, int(shown.size()) - 1);
    m_selectedIndex = index;
    m_isRefreshing = false;
    m_windowRead.reset();
    updatePanelFrame();
    if (m_stickySearch) readSearchTabs(token);
    notify();
}

void LiveWindowSwitcherManager::warmCache() {
    // Fills the application list and the cache once, so the first opening already shows windows.
    if (m_warming || !m_knownApps.isEmpty()) return;
    m_warming = true;
    QPointer<LiveWindowSwitcherManager> self(this);
    AccessibilityWindows* windows = m_services.windows;
    const bool includeMinimized = m_settings.includeMinimized;
    const bool trusted = m_trusted;
    runInBackground([self, windows, includeMinimized, trusted] {
        const QList<RunningAppDescriptor> apps = windows->runningApplications();
        QHash<qint32, SwitcherSnapshotGroup> groups;
        for (const RunningAppDescriptor& app : apps) groups.insert(app.pid, {app, {}});
        windows->windows(apps, includeMinimized, false, [&](qint32 pid, const QList<SwitchableWindow>& entries) {
            groups[pid].windows = entries;
        });
        QMetaObject::invokeMethod(self, [self, apps, groups, includeMinimized, trusted] {
            if (!self) return;
            self->m_warming = false;
            if (!self->m_knownApps.isEmpty()) return;  // an opening's read came first
            self->m_knownApps = apps;
            if (!apps.isEmpty() && !self->m_frontmostPid) self->m_frontmostPid = apps.first().pid;
            if (self->m_snapshot.isEmpty() && includeMinimized == self->m_settings.includeMinimized &&
                trusted == self->m_trusted) {
                self->m_snapshot = groups;
                self->m_snapshotTrust = trusted;
                self->m_snapshotIncludesMinimized = includeMinimized;
            }
        }, Qt::QueuedConnection);
    });
}

void LiveWindowSwitcherManager::move(int step) {
    const QList<SwitchableWindow> shown = results();
    if (shown.isEmpty()) return;
    m_selectedIndex = SwitcherNavigation::moved(m_selectedIndex, step, int(shown.size()));
    notify();
}

void LiveWindowSwitcherManager::confirm() {
    const std::optional<SwitchableWindow> entry = selected();
    if (!entry) {
        hide();
        return;
    }
    if (m_selectionHandler && !entry->window) {
        m_tabNotice = m_isRefreshing ? locDirect("Odczytuję okna tej aplikacji…", "Reading windows of this application…")
                                     : locDirect("Nie udało się odczytać okien tej aplikacji.",
                                                 "Failed to read windows of this application.");
        notify();
        return;
    }
    m_lastWindowID = entry->id;
    const QString remembered = recentID(*entry);
    m_recentWindowIDs.removeAll(remembered);
    m_recentWindowIDs.prepend(remembered);
    while (m_recentWindowIDs.size() > kRecentWindowLimit) m_recentWindowIDs.removeLast();
    m_activationError.reset();

    if (!m_selectionHandler) {
        QFuture<bool> activation = m_services.windows->beginActivation(*entry);
        hide();
        const quint64 token = m_generation;
        QPointer<LiveWindowSwitcherManager> self(this);
        whenFinished(activation, this, [self, token](bool ok) {
            if (!self || self->m_generation != token || ok) return;
            self->m_activationError = locDirect(
                "Wybrane okno nie jest już dostępne lub aplikacja nie pozwoliła go uaktywnić.",
                "The selected window is no longer available or the application prevented activation.");
            emit self->changed();
        });
        // The chosen application is in front now, as far as the next opening is concerned.
        applicationActivated(entry->pid);
        emit changed();
        return;
    }
    auto handler = std::move(m_selectionHandler);
    hide();
    handler(*entry);
}

void LiveWindowSwitcherManager::choose(const SwitchableWindow& entry) {
    const int at = indexOfID(results(), entry.id);
    if (at < 0) return;
    m_selectedIndex = at;
    confirm();
}

void LiveWindowSwitcherManager::hide() {
    ++m_generation;
    if (m_windowRead) m_windowRead->cancelled = true;
    m_windowRead.reset();
    m_isRefreshing = false;
    if (m_tabRead) m_tabRead->cancelled = true;
    m_tabRead.reset();
    m_tabReadStarted = false;
    m_isReadingTabs = false;
    m_selectionHandler = nullptr;
    unregisterEscapeCancel();
    if (m_panel) m_panel->dismiss();
    stopModifierWatch();
    notify();
}

void LiveWindowSwitcherManager::select(const SwitchableWindow& entry) {
    const int at = indexOfID(results(), entry.id);
    if (at < 0) return;
    m_selectedIndex = at;
    notify();
}

// ---- modifier watch, Escape, keys ----------------------------------------------------------

quint32 LiveWindowSwitcherManager::watchedModifier() const {
    return SystemShortcutPolicy::gestureModifier(m_releaseShortcut.modifiers);
}

void LiveWindowSwitcherManager::watchModifierRelease() {
    m_watchToken = m_generation;
    m_releaseTimer.start();
}

void LiveWindowSwitcherManager::stopModifierWatch() { m_releaseTimer.stop(); }

void LiveWindowSwitcherManager::modifierTick(quint64 token) {
    // A tick queued before a hide or a new opening belongs to a finished presentation.
    if (token != m_generation || !m_releaseTimer.isActive() || !m_panel) return;
    if (m_stickySearch) return;
    if (!(m_panel->heldModifiers() & watchedModifier())) confirm();
}

void LiveWindowSwitcherManager::modifierReleased() {
    if (isShown() && !m_stickySearch && m_commitsOnRelease) confirm();
}

void LiveWindowSwitcherManager::handleModifiers(quint32 held) {
    if (isShown() && !(held & watchedModifier())) modifierReleased();
}

void LiveWindowSwitcherManager::outsideClick() {
    if (isShown()) hide();
}

void LiveWindowSwitcherManager::registerEscapeCancel() {
    unregisterEscapeCancel();
    if (m_systemShortcutActive) return;
    const quint32 modifiers = m_releaseShortcut.modifiers & ~KeyCodes::kShift;
    if (modifiers == 0) return;
    QPointer<LiveWindowSwitcherManager> self(this);
    auto cancel = [self] { if (self && self->isShown()) self->hide(); };
    hotKeys().registerShortcut(HotKeyIds::SwitcherCancel, {KeyCodes::kKeyEscape, modifiers}, cancel);
    hotKeys().registerShortcut(HotKeyIds::SwitcherCancelShifted, {KeyCodes::kKeyEscape, modifiers | KeyCodes::kShift},
                               cancel);
    m_escapeRegistered = true;
}

void LiveWindowSwitcherManager::unregisterEscapeCancel() {
    if (!m_escapeRegistered) return;
    m_escapeRegistered = false;
    hotKeys().unregister(HotKeyIds::SwitcherCancel);
    hotKeys().unregister(HotKeyIds::SwitcherCancelShifted);
}

bool LiveWindowSwitcherManager::handleKey(const SwitcherKey& key) {
    if (!isShown()) return false;
    if (handleSearchTyping(key)) return true;
    const bool shift = key.modifiers & KeyCodes::kShift;
    switch (key.keyCode.value_or(0xffff)) {
    case kKeyReturn:
    case kKeyEnter: confirm(); return true;
    case KeyCodes::kKeyTab: move(shift ? -1 : 1); return true;
    case KeyCodes::kKeyEscape: hide(); return true;
    case kKeyLeft: {
        const auto entry = selected();
        if (m_stickySearch && entry && isTab(*entry)) selectParent();
        else move(-1);
        return true;
    }
    case kKeyUp: move(-1); return true;
    case kKeyRight:
        if (m_stickySearch) expandTabs();
        else move(1);
        return true;
    case kKeyDown: move(1); return true;
    default: break;
    }
    if (!m_stickySearch && key.text.toLower() == QStringLiteral("q")) {
        if (const auto entry = selected()) {
            quitSelectedApplication(*entry);
            return true;
        }
    }
    return false;
}

bool LiveWindowSwitcherManager::handleSearchTyping(const SwitcherKey& key) {
    if (!m_stickySearch && !m_settings.typeToSearch) return false;
    const quint32 held = watchedModifier();
    const quint32 others = (KeyCodes::kControl | KeyCodes::kOption | KeyCodes::kCommand) & ~held;
    if (key.modifiers & others) return false;
    if (m_stickySearch && key.keyCode == kKeyDelete) {
        if (!m_query.isEmpty()) m_query.chop(1);
        m_selectedIndex = 0;
        updatePanelFrame();
        notify();
        return true;
    }
    static const QList<quint32> kNavigation{kKeyReturn, KeyCodes::kKeyTab, KeyCodes::kKeyEscape, kKeyEnter,
                                            kKeyLeft,   kKeyRight,         kKeyDown,             kKeyUp};
    if (key.keyCode && kNavigation.contains(*key.keyCode)) return false;
    if (key.text.isEmpty()) return false;
    for (const char32_t scalar : key.text.toUcs4())
        if (scalar < 0x20 || (scalar >= 0x7f && scalar < 0xa0) || scalar >= 0xF700) return false;
    if (!m_stickySearch) beginSearch();
    m_query += key.text;
    m_selectedIndex = 0;
    m_tabNotice.reset();
    updatePanelFrame();
    notify();
    return true;
}

// ---- search and tabs -----------------------------------------------------------------------

void LiveWindowSwitcherManager::beginSearch() {
    m_stickySearch = true;
    updatePanelFrame();
    unregisterEscapeCancel();
    ++m_searchFocusRequest;
    stopModifierWatch();
    m_tabNotice.reset();
    if (!m_isRefreshing) readSearchTabs(m_generation);
    notify();
}

void LiveWindowSwitcherManager::readSearchTabs(quint64 token) {
    if (m_tabReadStarted || !m_trusted) return;
    m_tabReadStarted = true;
    QList<SwitchableWindow> targets;
    for (const SwitchableWindow& entry : m_items)
        if (!isTab(entry)) targets.append(entry);
    m_isReadingTabs = true;
    auto state = std::make_shared<ReadState>();
    m_tabRead = state;
    QPointer<LiveWindowSwitcherManager> self(this);
    AccessibilityWindows* windows = m_services.windows;
    runInBackground([=] {
        QList<SwitchableWindow> tabs;
        for (const SwitchableWindow& target : targets) {
            if (state->cancelled) return;
            if (target.window) tabs += windows->tabs(target);
        }
        QMetaObject::invokeMethod(self, [self, token, tabs, state] {
            if (!self || state->cancelled || self->m_generation != token) return;
            const std::optional<SwitchableWindow> was = self->selected();
            for (const SwitchableWindow& tab : tabs)
                if (indexOfID(self->m_items, tab.id) < 0) self->m_items.append(tab);
            self->m_isReadingTabs = false;
            const int at = was ? indexOfID(self->results(), was->id) : -1;
            self->m_selectedIndex = at < 0 ? 0 : at;
            self->updatePanelFrame();
            self->notify();
        }, Qt::QueuedConnection);
    });
}

void LiveWindowSwitcherManager::expandTabs() {
    const std::optional<SwitchableWindow> entry = selected();
    if (!entry || isTab(*entry)) return;
    beginSearch();
    const quint64 token = m_generation;
    QPointer<LiveWindowSwitcherManager> self(this);
    AccessibilityWindows* windows = m_services.windows;
    const SwitchableWindow target = *entry;
    runInBackground([self, token, windows, target] {
        const QList<SwitchableWindow> tabs = target.window ? windows->tabs(target) : QList<SwitchableWindow>{};
        QMetaObject::invokeMethod(self, [self, token, tabs] {
            if (!self || self->m_generation != token) return;
            for (const SwitchableWindow& tab : tabs)
                if (indexOfID(self->m_items, tab.id) < 0) self->m_items.append(tab);
            if (!tabs.isEmpty()) {
                self->m_query.clear();
                self->updatePanelFrame();
                self->select(tabs.first());
                self->m_tabNotice.reset();
            } else {
                self->m_tabNotice = locDirect("Ta aplikacja nie udostępnia kart tego okna.",
                                              "This app does not provide tabs for this window.");
            }
            self->notify();
        }, Qt::QueuedConnection);
    });
}

void LiveWindowSwitcherManager::selectParent() {
    const std::optional<SwitchableWindow> entry = selected();
    if (!entry) return;
    for (const SwitchableWindow& candidate : std::as_const(m_items)) {
        if (isTab(candidate) || !candidate.window || candidate.pid != entry->pid) continue;
        if (!entry->id.startsWith(candidate.id + kTabMarker)) continue;
        m_query.clear();
        updatePanelFrame();
        select(candidate);
        return;
    }
}

void LiveWindowSwitcherManager::quitSelectedApplication(const SwitchableWindow& entry) {
    if (m_services.quitApplication && m_services.quitApplication(entry.pid)) {
        hide();
        return;
    }
    m_tabNotice = locDirect("Aplikacja nie pozwoliła zakończyć działania.", "The application did not allow quitting.");
    notify();
}

void LiveWindowSwitcherManager::applicationActivated(qint32 pid) {
    m_frontmostPid = pid;
    if (pid == qint32(QCoreApplication::applicationPid())) {
        refreshPermission();
        return;
    }
    m_recentPIDs.removeAll(pid);
    m_recentPIDs.prepend(pid);
}

// ---- the panel window ----------------------------------------------------------------------

void LiveWindowSwitcherManager::makePanelIfNeeded() {
    if (m_panel || !m_services.makePanel) return;
    m_panel = m_services.makePanel(*this);
}

void LiveWindowSwitcherManager::showPanel() {
    makePanelIfNeeded();
    if (!m_panel) return;
    m_presentationBounds = m_panel->screenUnderMouse();
    updatePanelFrame();
    m_panel->present();
}

void LiveWindowSwitcherManager::updatePanelFrame() {
    if (!m_panel || !m_presentationBounds) return;
    std::optional<int> currentTop;
    if (m_stickySearch && m_panel->isVisible()) currentTop = m_panel->frame().top();
    const SwitcherPanelFrame next = SwitcherPanelFrame::compute(m_settings.layout, m_stickySearch, int(results().size()),
                                                                agentAccounts(), *m_presentationBounds, currentTop);
    if (m_panel->frame() != next.frame) m_panel->setFrame(next.frame, next.cornerRadius);
}

void LiveWindowSwitcherManager::discardHiddenPanel() {
    if (!m_panel || m_panel->isVisible()) return;
    m_panel.reset();
}
