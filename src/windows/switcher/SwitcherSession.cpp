/*
 * Runs a switcher presentation from opening to activation. open() shows a list built from cached
 * data at once, a background read then replaces it through applyDiscovery(), and confirm()
 * activates the selected entry or passes it to a selection handler. Both open() and hide() advance
 * m_generation; window and tab reads carry the value they started with, and their results are
 * dropped when it no longer matches. Background work hands its results back through queued calls,
 * so the session's members change on its own thread. Search mode (m_stickySearch) filters the same
 * list, adds tabs to it and stops the release of the modifier from committing.
 */
#include "windows/switcher/SwitcherSession.h"

#include "core/Background.h"
#include "core/HotKeyManager.h"
#include "core/LocalizedText.h"
#include "platform/KeyCodes.h"
#include "windows/AccessibilityWindows.h"
#include "windows/switcher/RecentWindowOrder.h"
#include "windows/switcher/SwitcherNavigation.h"
#include "windows/switcher/SwitcherPanelFrame.h"
#include "windows/switcher/SwitcherShortcuts.h"
#include "windows/switcher/SwitcherViewRules.h"
#include "windows/switcher/SystemShortcutPolicy.h"

#include <QCoreApplication>
#include <QFuture>
#include <QSet>
#include <algorithm>

namespace {
constexpr quint32 kKeyReturn = 36;
constexpr quint32 kKeyDelete = 51;
constexpr quint32 kKeyEnter = 76;
constexpr quint32 kKeyLeft = 123;
constexpr quint32 kKeyRight = 124;
constexpr quint32 kKeyDown = 125;
constexpr quint32 kKeyUp = 126;
}  // namespace

// The shortcuts and recents pointers in the services are dereferenced here, so both must be set.
// The optional callbacks are tested where they are used.
SwitcherSession::SwitcherSession(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_shortcuts(*m_services.shortcuts), m_recents(*m_services.recents) {
    m_releaseTimer.setInterval(kModifierPollMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] { modifierTick(m_watchToken); });
    m_readWait.setSingleShot(true);
    m_readWait.setInterval(kReadWaitMs);
    // The wait for a first read is over: commit from the list at hand rather than leave the
    // released shortcut without effect. The flag is tested again because the commit may have been
    // called off since the timer started.
    connect(&m_readWait, &QTimer::timeout, this, [this] {
        if (m_commitWhenRead) confirm();
    });
}

SwitcherSession::~SwitcherSession() {
    cancelReads();
    unregisterEscapeCancel();
}

// Only raises the flags. The background work looks at them between steps and stops by itself, so
// this does not wait for it.
void SwitcherSession::cancelReads() {
    if (m_windowRead) m_windowRead->cancelled = true;
    if (m_tabRead) m_tabRead->cancelled = true;
}

const SwitcherSettings& SwitcherSession::settings() const { return m_shortcuts.settings(); }

bool SwitcherSession::isTrusted() const { return m_shortcuts.isTrusted(); }

int SwitcherSession::agentAccounts() const { return m_services.agentAccountCount ? m_services.agentAccountCount() : 0; }

void SwitcherSession::openPreferences() {
    if (m_services.openPreferences) m_services.openPreferences();
}

void SwitcherSession::notify() {
    emit presentationChanged();
    emit changed();
}

void SwitcherSession::prepare() {
    if (!m_panel) {
        QPointer<SwitcherSession> self(this);
        // The panel is made on a later turn of the event loop, so the caller does not wait for it.
        // The setting is read again there because it may have been switched off in between.
        QMetaObject::invokeMethod(this, [self] {
            if (self && self->settings().enabled) self->makePanelIfNeeded();
        }, Qt::QueuedConnection);
    }
    warmCache();
}

void SwitcherSession::layoutChanged() {
    // A shown panel is resized in place. A hidden one is dropped, and the next showPanel() makes a
    // new one.
    if (isShown()) updatePanelFrame();
    else discardHiddenPanel();
    notify();
}

void SwitcherSession::iconStyleChanged() {
    // Has no effect on a visible panel, which only gets the signals from notify().
    discardHiddenPanel();
    notify();
}

// ---- presentation --------------------------------------------------------------------------

QList<SwitchableWindow> SwitcherSession::results() const {
    // A query of nothing but spaces counts as empty and shows the whole list.
    const QString needle = m_query.trimmed();
    if (needle.isEmpty()) return m_items;
    QList<SwitchableWindow> out;
    for (const SwitchableWindow& entry : m_items)
        if (SwitcherViewRules::shownName(entry).contains(needle, Qt::CaseInsensitive) ||
            entry.title.contains(needle, Qt::CaseInsensitive))
            out.append(entry);
    return out;
}

// The index counts rows of the filtered results(), not of m_items, so a changed query can make the
// same index mean another entry. An index out of range gives no entry.
std::optional<SwitchableWindow> SwitcherSession::selected() const {
    const QList<SwitchableWindow> shown = results();
    if (m_selectedIndex < 0 || m_selectedIndex >= shown.size()) return std::nullopt;
    return shown[m_selectedIndex];
}

void SwitcherSession::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    // A selection the narrower list no longer reaches goes to its first row.
    if (m_selectedIndex >= results().size()) m_selectedIndex = 0;
    updatePanelFrame();
    notify();
}

void SwitcherSession::setSelectedIndex(int index) {
    // From here on the selection is the user's own: the next read keeps this entry by its id
    // instead of counting steps again. The index is not checked here; selected() does that.
    m_followsRecentOrder = false;
    m_selectedIndex = index;
    notify();
}

void SwitcherSession::setTabNotice(const std::optional<LocalizedText>& notice) {
    m_tabNotice = notice;
    notify();
}

bool SwitcherSession::isExcluded(const SwitchableWindow& entry) const {
    if (!m_excludingID) return false;
    // Excluding a window excludes its tabs too.
    return SwitcherNavigation::isWindowOrTab(entry.id, *m_excludingID);
}

// Opening while the panel is shown, without a selection handler, continues the running
// presentation: it enters search, or leaves search and moves one step. Otherwise the old
// presentation is closed and a new one begins, so a caller with a handler gets a fresh list.
void SwitcherSession::open(bool search, bool backwards, const std::optional<QString>& excludingID,
                           const std::optional<QString>& title, bool commitsOnRelease,
                           const VaneShortcut* triggeringShortcut, std::function<void(const SwitchableWindow&)> onSelect) {
    // The shortcut whose release commits: the one that triggered this opening, else the active
    // one, else the one in the settings. It is set before the early return, so a repeated press
    // with another shortcut changes the modifier being watched.
    m_releaseShortcut = triggeringShortcut ? *triggeringShortcut : m_shortcuts.activeShortcut().value_or(settings().shortcut);
    if (isShown() && !onSelect) {
        if (search) {
            beginSearch();
        } else {
            // A presentation opened to stay up becomes one that commits on release once the
            // shortcut steps through it.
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
    if (m_services.willPresent) m_services.willPresent();
    m_services.windows->cancelPendingActivation();
    // Must come before the fields below are set: hide() clears the selection handler and the
    // waiting commit, and would wipe the new values.
    hide();
    m_selectionHandler = std::move(onSelect);
    m_commitsOnRelease = commitsOnRelease;
    m_tabNotice.reset();
    m_titleOverride = title;
    m_excludingID = excludingID;
    // The opening press already counts as one step. move() adds to this number, and
    // applyDiscovery() replays the total on the list just read.
    m_pendingSteps = backwards ? -1 : 1;
    m_followsRecentOrder = !search;
    m_commitWhenRead = false;
    m_shortcuts.refreshPermission();
    m_query.clear();
    m_stickySearch = search;
    if (search) ++m_searchFocusRequest;
    m_isRefreshing = true;
    ++m_generation;
    // The list is built before the panel is shown because the panel's size depends on the number
    // of results.
    buildFirstList();
    showPanel();
    if (m_commitsOnRelease && !search) registerEscapeCancel();
    if (settings().layout == WindowSwitcherLayout::vertical && m_services.refreshAgentQuotas) m_services.refreshAgentQuotas();
    if (m_commitsOnRelease && !search) watchModifierRelease();
    // Started after the generation has settled, so the token passed here stays valid until the
    // next hide() or opening.
    startWindowRead(m_generation);
    notify();
}

QList<RunningAppDescriptor> SwitcherSession::orderedApps(QList<RunningAppDescriptor> apps) const {
    return m_recents.ordered(std::move(apps), ApplicationKey::ofProcess(qint32(QCoreApplication::applicationPid())));
}

void SwitcherSession::buildFirstList() {
    const QList<RunningAppDescriptor> apps = orderedApps(m_knownApps);
    // Cached windows hold only for the permission and the minimized setting they were read with.
    // If either has changed, the cache is emptied and marked with the present values.
    if (!m_snapshotTrust || !m_snapshotIncludesMinimized || *m_snapshotTrust != isTrusted() ||
        *m_snapshotIncludesMinimized != settings().includeMinimized) {
        m_snapshot.clear();
        m_snapshotTrust = isTrusted();
        m_snapshotIncludesMinimized = settings().includeMinimized;
    }
    QSet<ApplicationKey> listed;
    for (const RunningAppDescriptor& app : apps) listed.insert(app.application);
    // Drops the cached groups of applications no longer in the known list. erase() returns the
    // next iterator, so the loop goes on without touching the removed one.
    for (auto it = m_snapshot.begin(); it != m_snapshot.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_snapshot.erase(it);

    QList<SwitchableWindow> seeded = SwitcherSnapshot::seed(apps, m_snapshot, settings().includeMinimized);
    seeded.removeIf([this](const SwitchableWindow& entry) { return isExcluded(entry); });

    std::optional<QString> anchor;
    const std::optional<ApplicationKey> frontmost = m_recents.frontmostApplication();
    const std::optional<QString> lastWindowID = m_recents.lastWindowID();
    // The anchor stands for the window in use now. It is the last used window if that belongs to
    // the application in front, else that application's first entry; with no known front
    // application there is none.
    if (frontmost) {
        for (const SwitchableWindow& entry : seeded)
            if (entry.application == *frontmost && lastWindowID && entry.id == *lastWindowID) anchor = entry.id;
        if (!anchor)
            for (const SwitchableWindow& entry : seeded)
                if (entry.application == *frontmost) {
                    anchor = entry.id;
                    break;
                }
    }
    m_items = SwitcherNavigation::ordered(seeded, anchor, m_recents.recentWindowIDs());
    if (m_stickySearch) {
        m_selectedIndex = 0;
    } else {
        std::optional<int> current;
        // ordered() puts the anchor first, so its index is 0. With three entries, opening forwards
        // selects index 1, the window used before this one, and opening backwards selects index 2.
        if (anchor) current = SwitcherNavigation::indexOfID(m_items, *anchor);
        m_selectedIndex = SwitcherNavigation::initialIndex(int(m_items.size()), current, m_pendingSteps);
    }
    ++m_presentationID;
}

void SwitcherSession::startWindowRead(quint64 token) {
    // One window read is current at a time; a newer one cancels the older even within the same
    // presentation.
    if (m_windowRead) m_windowRead->cancelled = true;
    auto state = std::make_shared<ReadState>();
    m_windowRead = state;
    QPointer<SwitcherSession> self(this);
    AccessibilityWindows* windows = m_services.windows;
    // Permission and settings are copied before the background work starts, so that work does not
    // read the session's state from another thread.
    const bool trusted = isTrusted();
    const bool includeMinimized = settings().includeMinimized;
    m_services.runInBackground([=] {
        if (state->cancelled) return;
        const QList<RunningAppDescriptor> apps = windows->runningApplications();
        const std::optional<QString> focused = trusted ? windows->focusedWindowID() : std::nullopt;
        QHash<ApplicationKey, RunningAppDescriptor> byApplication;
        for (const RunningAppDescriptor& app : apps) byApplication.insert(app.application, app);
        SwitcherDiscovery discovery;
        discovery.focusedID = focused;
        // The callbacks hold references to locals of this function, so they may run only until
        // windows() returns. What they post to the session is copied into the queued call.
        discovery.windows = windows->windows(
            apps, includeMinimized, false,
            [&](ApplicationKey application, const QList<SwitchableWindow>& entries) {
                if (state->cancelled) return;
                discovery.groups.insert(application, entries);
                const SwitcherSnapshotGroup group{byApplication.value(application), entries};
                // Each application's group goes into the cache as soon as it is read, so a
                // presentation closed early still leaves what arrived before it closed. The
                // visible list does not change until the whole read is applied.
                QMetaObject::invokeMethod(self, [self, token, application, group] {
                    if (self && self->m_generation == token) self->m_snapshot.insert(application, group);
                }, Qt::QueuedConnection);
            },
            [state] { return state->cancelled.load(); });
        // A cancelled read may hold only some of the applications, so it is not handed over as a
        // full result.
        if (state->cancelled) return;
        QMetaObject::invokeMethod(self, [self, token, apps, discovery, state] {
            // Both tests are needed. windowsChanged() starts a second read with the same
            // generation, and only the cancelled flag tells the first one apart; the generation
            // covers a closed or reopened panel.
            if (!self || state->cancelled || self->m_generation != token) return;
            self->applyDiscovery(token, apps, discovery);
        }, Qt::QueuedConnection);
    });
}

// Replaces the cached list with the one just read and decides which row stays selected. It runs
// for the first read of an opening and again for each re-read while the panel is up.
void SwitcherSession::applyDiscovery(quint64 token, const QList<RunningAppDescriptor>& read,
                                     const SwitcherDiscovery& discovery) {
    m_knownApps = read;
    const QList<RunningAppDescriptor> apps = orderedApps(read);
    // An application without windows in the read gets an empty group, which overwrites windows
    // cached earlier.
    for (const RunningAppDescriptor& app : apps) m_snapshot.insert(app.application, {app, discovery.groups.value(app.application)});
    // Taken before m_items is replaced, since selected() looks the index up in the present list.
    const std::optional<SwitchableWindow> was = selected();
    const int wasIndex = m_selectedIndex;

    // Entries follow the applications' order; within one, the window layer's front-to-back order.
    QList<SwitchableWindow> entries;
    for (const RunningAppDescriptor& app : apps)
        for (const SwitchableWindow& entry : discovery.groups.value(app.application))
            if (!isExcluded(entry)) entries.append(entry);
    m_items = SwitcherNavigation::ordered(entries, discovery.focusedID, m_recents.recentWindowIDs());

    const QList<SwitchableWindow> shown = results();
    int index = -1;
    if (m_followsRecentOrder) {
        // Only stepped by keys so far: the steps count from the window active at the press, in
        // the order just read, not from the cached list (which may lack windows opened since).
        std::optional<int> current;
        if (discovery.focusedID) current = SwitcherNavigation::indexOfID(shown, *discovery.focusedID);
        // A focused window that is excluded or filtered out gives -1, which must not serve as a
        // start. With five rows and one step backwards, -1 would lead to row 3, while no current
        // index starts from 0 and leads to row 4.
        if (current && *current < 0) current.reset();
        index = SwitcherNavigation::initialIndex(int(shown.size()), current, m_pendingSteps);
    } else if (was) {
        // The choice is kept by id. If that entry is gone, the first row of the same application
        // takes over, and failing that the old row number, held within the list.
        index = SwitcherNavigation::indexOfID(shown, was->id);
        if (index < 0)
            for (int i = 0; i < shown.size(); ++i)
                if (shown[i].application == was->application) {
                    index = i;
                    break;
                }
    }
    // The empty list is handled apart because the upper bound would be -1, below the lower one,
    // which std::clamp does not allow.
    if (index < 0) index = shown.isEmpty() ? 0 : std::clamp(wasIndex, 0, int(shown.size()) - 1);
    m_selectedIndex = index;
    m_isRefreshing = false;
    m_windowRead.reset();
    updatePanelFrame();
    // Tabs are asked for window by window from m_items, so in search mode they wait until the list
    // is in place.
    if (m_stickySearch) readSearchTabs(token);
    notify();
    // Comes last: the waiting commit takes its entry from the new list and selection, and
    // confirm() may close the presentation.
    if (m_commitWhenRead) confirm();
}

void SwitcherSession::warmCache() {
    // Fills the application list and the cache once, so the first opening already shows windows.
    if (m_warming || !m_knownApps.isEmpty()) return;
    // Keeps a second call from starting another read while the first one is under way.
    m_warming = true;
    QPointer<SwitcherSession> self(this);
    AccessibilityWindows* windows = m_services.windows;
    const bool includeMinimized = settings().includeMinimized;
    const bool trusted = isTrusted();
    m_services.runInBackground([self, windows, includeMinimized, trusted] {
        const QList<RunningAppDescriptor> apps = windows->runningApplications();
        QHash<ApplicationKey, SwitcherSnapshotGroup> groups;
        // Each application starts with an empty group, so those for which no windows are reported
        // are still in the cache.
        for (const RunningAppDescriptor& app : apps) groups.insert(app.application, {app, {}});
        windows->windows(apps, includeMinimized, false, [&](ApplicationKey application, const QList<SwitchableWindow>& entries) {
            groups[application].windows = entries;
        });
        QMetaObject::invokeMethod(self, [self, apps, groups, includeMinimized, trusted] {
            if (!self) return;
            self->m_warming = false;
            if (!self->m_knownApps.isEmpty()) return;  // an opening's read came first
            self->m_knownApps = apps;
            // Takes the first application read as the one in front. assumeFrontmost() ignores it
            // if an activation was already recorded.
            if (!apps.isEmpty()) self->m_recents.assumeFrontmost(apps.first().application);
            // The groups are kept only if the cache is still empty and the permission and
            // minimized setting are as they were at the start. The application list above is kept
            // either way.
            if (self->m_snapshot.isEmpty() && includeMinimized == self->settings().includeMinimized &&
                trusted == self->isTrusted()) {
                self->m_snapshot = groups;
                self->m_snapshotTrust = trusted;
                self->m_snapshotIncludesMinimized = includeMinimized;
            }
        }, Qt::QueuedConnection);
    });
}

void SwitcherSession::move(int step) {
    const QList<SwitchableWindow> shown = results();
    if (shown.isEmpty()) return;
    // Steps taken before the read returns are counted as well as shown. Opening forwards and
    // pressing Tab once gives 2, so with the focused window at row 0 of six the read selects row
    // 2.
    if (m_followsRecentOrder) m_pendingSteps += step;
    m_selectedIndex = SwitcherNavigation::moved(m_selectedIndex, step, int(shown.size()));
    notify();
}

void SwitcherSession::confirm() {
    const std::optional<SwitchableWindow> entry = selected();
    if (!entry) {
        hide();
        return;
    }
    // A selection handler is given only entries that have a window. For one without, the panel
    // stays open with a notice, which depends on whether the read is still running.
    if (m_selectionHandler && !entry->window) {
        m_tabNotice = m_isRefreshing ? LocalizedText{"Odczytuję okna tej aplikacji…", "Reading windows of this application…"}
                                     : LocalizedText{"Nie udało się odczytać okien tej aplikacji.",
                                                     "Failed to read windows of this application."};
        notify();
        return;
    }
    m_activationError.reset();

    if (!m_selectionHandler) {
        QFuture<bool> activation = m_services.windows->beginActivation(*entry);
        hide();
        // Taken after hide(), which advances the generation. A token taken earlier would never
        // match, and a failed activation would go unreported.
        const quint64 token = m_generation;
        QPointer<SwitcherSession> self(this);
        const SwitchableWindow chosen = *entry;
        whenFinished(activation, this, [self, token, chosen](bool ok) {
            if (!self) return;
            if (ok) {
                // Only a window that really came forward leads the next opening; a closed one
                // never does.
                self->m_recents.chosen(chosen);
                // Success is recorded even if another presentation has begun, because the window
                // did come forward.
                if (self->m_services.activated) self->m_services.activated(chosen.application);
                emit self->changed();
                return;
            }
            // A failure matters only until the switcher is opened or hidden again; after that the
            // message would concern an older choice.
            if (self->m_generation != token) return;
            self->m_activationError = LocalizedText{
                "Wybrane okno nie jest już dostępne lub aplikacja nie pozwoliła go uaktywnić.",
                "The selected window is no longer available or the application prevented activation."};
            emit self->changed();
        });
        emit changed();
        return;
    }
    m_recents.chosen(*entry);
    // Moved out first because hide() clears the member. The handler is called after hide(), so it
    // may open the switcher again without having that closed here.
    auto handler = std::move(m_selectionHandler);
    hide();
    handler(*entry);
}

void SwitcherSession::choose(const SwitchableWindow& entry) {
    // The entry is looked up by id because the list may have changed since the row was drawn; one
    // that is gone is ignored.
    const int at = SwitcherNavigation::indexOfID(results(), entry.id);
    if (at < 0) return;
    m_selectedIndex = at;
    confirm();
}

// Ends the presentation and returns its state to rest. It also runs when nothing is shown, as
// open() calls it each time. The list and the query are left as they are; open() resets the query
// and rebuilds the list.
void SwitcherSession::hide() {
    // Advancing the generation makes queued results and timer ticks of this presentation fail
    // their token test.
    ++m_generation;
    m_commitWhenRead = false;
    m_readWait.stop();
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

void SwitcherSession::select(const SwitchableWindow& entry) {
    const int at = SwitcherNavigation::indexOfID(results(), entry.id);
    if (at < 0) return;
    // As in setSelectedIndex(), an explicit choice stops the next read from counting steps again.
    m_followsRecentOrder = false;
    m_selectedIndex = at;
    notify();
}

// ---- modifier watch, Escape, keys ----------------------------------------------------------

quint32 SwitcherSession::watchedModifier() const {
    return SystemShortcutPolicy::gestureModifier(m_releaseShortcut.modifiers);
}

void SwitcherSession::watchModifierRelease() {
    // Ties the timer's ticks to this presentation; modifierTick() compares the token with the
    // generation.
    m_watchToken = m_generation;
    m_releaseTimer.start();
}

void SwitcherSession::stopModifierWatch() { m_releaseTimer.stop(); }

void SwitcherSession::modifierTick(quint64 token) {
    // A tick queued before a hide or a new opening belongs to a finished presentation.
    if (token != m_generation || !m_releaseTimer.isActive() || !m_panel) return;
    // In search mode the user types with the modifier released, so a release means nothing.
    if (m_stickySearch) return;
    if (!(m_panel->heldModifiers() & watchedModifier())) commitOnRelease();
}

// The route for releases reported as events, beside the polling timer. Both may see the same
// release; commitOnRelease() lets only the first through.
void SwitcherSession::modifierReleased() {
    if (isShown() && !m_stickySearch && m_commitsOnRelease) commitOnRelease();
}

void SwitcherSession::commitOnRelease() {
    // Holding the generation instead of a flag means nothing has to be reset: a new presentation
    // has another number, and the old mark no longer matches.
    if (m_commitWhenRead || m_releaseSettling == m_generation) return;
    if (!m_panel) {
        commitReleased();
        return;
    }
    // An Escape pressed in the same instant may still be on its way: it wins.
    m_releaseSettling = m_generation;
    stopModifierWatch();
    QPointer<SwitcherSession> self(this);
    const quint64 token = m_generation;
    m_panel->afterPendingInput([self, token] {
        // Checked again because the keys delivered in between may have closed the panel or begun a
        // search.
        if (self && self->m_generation == token && self->isShown() && !self->m_stickySearch) self->commitReleased();
    });
}

void SwitcherSession::commitReleased() {
    if (m_commitWhenRead) return;
    if (m_isRefreshing && m_followsRecentOrder) {
        // Released before the first read came back: the cached list may miss windows opened
        // since, so the choice waits for the read (a moment at most).
        m_commitWhenRead = true;
        stopModifierWatch();
        // Limits the wait. Whichever comes first, the read or this timer, calls confirm(), and the
        // hide() that follows clears the flag and stops the timer.
        m_readWait.start();
        return;
    }
    confirm();
}

// The generation stays the same, so the presentation goes on. Once the first read is done, a
// re-read does not set m_isRefreshing, and a release meanwhile commits from the list on screen.
void SwitcherSession::windowsChanged() {
    // A window opened or closed while the panel is up: read the list again, keeping the choice.
    if (isShown()) startWindowRead(m_generation);
}

void SwitcherSession::handleModifiers(quint32 held) {
    if (isShown() && !(held & watchedModifier())) modifierReleased();
}

void SwitcherSession::outsideClick() {
    if (isShown()) hide();
}

void SwitcherSession::registerEscapeCancel() {
    unregisterEscapeCancel();
    if (m_shortcuts.isSystemShortcutActive()) return;
    // Shift is taken off and both forms are registered, so Escape cancels whether or not Shift is
    // held for stepping backwards. A shortcut with Option and Shift gives Option+Escape and
    // Option+Shift+Escape.
    const quint32 modifiers = m_releaseShortcut.modifiers & ~KeyCodes::kShift;
    // Without a modifier the hot key would be Escape alone, taken from every application.
    if (modifiers == 0) return;
    QPointer<SwitcherSession> self(this);
    auto cancel = [self] { if (self && self->isShown()) self->hide(); };
    m_shortcuts.hotKeys().registerShortcut(HotKeyIds::SwitcherCancel, {KeyCodes::kKeyEscape, modifiers}, cancel);
    m_shortcuts.hotKeys().registerShortcut(HotKeyIds::SwitcherCancelShifted, {KeyCodes::kKeyEscape, modifiers | KeyCodes::kShift},
                               cancel);
    m_escapeRegistered = true;
}

void SwitcherSession::unregisterEscapeCancel() {
    // The flag makes repeated calls harmless, so hide(), beginSearch() and the destructor can all
    // call this without knowing the state.
    if (!m_escapeRegistered) return;
    m_escapeRegistered = false;
    m_shortcuts.hotKeys().unregister(HotKeyIds::SwitcherCancel);
    m_shortcuts.hotKeys().unregister(HotKeyIds::SwitcherCancelShifted);
}

// Returns whether the key was used. Typing is tried first, and the navigation keys are turned down
// there so that they reach the switch below.
bool SwitcherSession::handleKey(const SwitcherKey& key) {
    if (!isShown()) return false;
    if (handleSearchTyping(key)) return true;
    const bool shift = key.modifiers & KeyCodes::kShift;
    switch (key.keyCode.value_or(0xffff)) {
    case kKeyReturn:
    case kKeyEnter: confirm(); return true;
    case KeyCodes::kKeyTab: move(shift ? -1 : 1); return true;
    case KeyCodes::kKeyEscape: hide(); return true;
    case kKeyLeft: {
        // In search mode Left on a tab goes back to its window; anywhere else it steps to the
        // previous row.
        const auto entry = selected();
        if (m_stickySearch && entry && SwitcherNavigation::isTab(*entry)) selectParent();
        else move(-1);
        return true;
    }
    case kKeyUp: move(-1); return true;
    case kKeyRight:
        // Right opens the selected window's tabs in search mode and steps forwards outside it.
        if (m_stickySearch) expandTabs();
        else move(1);
        return true;
    case kKeyDown: move(1); return true;
    default: break;
    }
    // Quits the selected application, but only outside search. With type-to-search on, the letter
    // has normally been taken as text already and does not get here.
    if (!m_stickySearch && key.text.toLower() == QStringLiteral("q")) {
        if (const auto entry = selected()) {
            quitSelectedApplication(*entry);
            return true;
        }
    }
    return false;
}

bool SwitcherSession::handleSearchTyping(const SwitcherKey& key) {
    if (!m_stickySearch && !settings().typeToSearch) return false;
    const quint32 held = watchedModifier();
    const quint32 others = (KeyCodes::kControl | KeyCodes::kOption | KeyCodes::kCommand) & ~held;
    // The watched modifier may be down, since it is held while the panel is up, and Shift is let
    // through for capitals. Any other modifier marks a key combination, not typing.
    if (key.modifiers & others) return false;
    // Used up even when the query is empty, so it goes no further.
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
    // A single control character, or a code point from 0xF700 up, turns the whole text down, so
    // keys that carry such codes do not end up in the query.
    for (const char32_t scalar : key.text.toUcs4())
        if (scalar < 0x20 || (scalar >= 0x7f && scalar < 0xa0) || scalar >= 0xF700) return false;
    // The first typed character switches to search mode before it is added to the query.
    if (!m_stickySearch) beginSearch();
    m_query += key.text;
    m_selectedIndex = 0;
    m_tabNotice.reset();
    updatePanelFrame();
    notify();
    return true;
}

// ---- search and tabs -----------------------------------------------------------------------

void SwitcherSession::beginSearch() {
    m_stickySearch = true;
    // The next read then keeps the selected entry by id instead of replaying the steps.
    m_followsRecentOrder = false;
    // Calls off a commit waiting for the read, since the user has gone on to type.
    m_commitWhenRead = false;
    updatePanelFrame();
    unregisterEscapeCancel();
    ++m_searchFocusRequest;
    stopModifierWatch();
    m_tabNotice.reset();
    // While the first read is still running, applyDiscovery() starts the tab read instead, once
    // the windows are known.
    if (!m_isRefreshing) readSearchTabs(m_generation);
    notify();
}

void SwitcherSession::readSearchTabs(quint64 token) {
    // Runs once per presentation; hide() clears the mark. Without the permission no tabs are read.
    if (m_tabReadStarted || !isTrusted()) return;
    m_tabReadStarted = true;
    // The windows are copied out, so the background loop does not touch m_items while the session
    // may change it.
    QList<SwitchableWindow> targets;
    for (const SwitchableWindow& entry : m_items)
        if (!SwitcherNavigation::isTab(entry)) targets.append(entry);
    m_isReadingTabs = true;
    auto state = std::make_shared<ReadState>();
    m_tabRead = state;
    QPointer<SwitcherSession> self(this);
    AccessibilityWindows* windows = m_services.windows;
    m_services.runInBackground([=] {
        QList<SwitchableWindow> tabs;
        for (const SwitchableWindow& target : targets) {
            if (state->cancelled) return;
            if (target.window) tabs += windows->tabs(target);
        }
        QMetaObject::invokeMethod(self, [self, token, tabs, state] {
            if (!self || state->cancelled || self->m_generation != token) return;
            const std::optional<SwitchableWindow> was = self->selected();
            // Tabs already listed are skipped, because expandTabs() may have added those of one
            // window first.
            for (const SwitchableWindow& tab : tabs)
                if (SwitcherNavigation::indexOfID(self->m_items, tab.id) < 0) self->m_items.append(tab);
            self->m_isReadingTabs = false;
            // The selection is found again by id in the longer list; if there was none, the first
            // row is taken.
            const int at = was ? SwitcherNavigation::indexOfID(self->results(), was->id) : -1;
            self->m_selectedIndex = at < 0 ? 0 : at;
            self->updatePanelFrame();
            self->notify();
        }, Qt::QueuedConnection);
    });
}

void SwitcherSession::expandTabs() {
    const std::optional<SwitchableWindow> entry = selected();
    if (!entry || SwitcherNavigation::isTab(*entry)) return;
    // Entering search may also start the read of all windows' tabs. The separate read below covers
    // just this window, so its tabs need not wait for the others.
    beginSearch();
    const quint64 token = m_generation;
    QPointer<SwitcherSession> self(this);
    AccessibilityWindows* windows = m_services.windows;
    const SwitchableWindow target = *entry;
    m_services.runInBackground([self, token, windows, target] {
        const QList<SwitchableWindow> tabs = target.window ? windows->tabs(target) : QList<SwitchableWindow>{};
        QMetaObject::invokeMethod(self, [self, token, tabs] {
            if (!self || self->m_generation != token) return;
            for (const SwitchableWindow& tab : tabs)
                if (SwitcherNavigation::indexOfID(self->m_items, tab.id) < 0) self->m_items.append(tab);
            if (!tabs.isEmpty()) {
                // The query is cleared before select(), which looks only in the filtered results
                // and would not find a tab whose name does not match.
                self->m_query.clear();
                self->updatePanelFrame();
                self->select(tabs.first());
                self->m_tabNotice.reset();
            } else {
                self->m_tabNotice = LocalizedText{"Ta aplikacja nie udostępnia kart tego okna.",
                                                  "This app does not provide tabs for this window."};
            }
            self->notify();
        }, Qt::QueuedConnection);
    });
}

void SwitcherSession::selectParent() {
    const std::optional<SwitchableWindow> entry = selected();
    if (!entry) return;
    for (const SwitchableWindow& candidate : std::as_const(m_items)) {
        // Only a real window of the same application can be the parent. The id test after this
        // picks the one the tab's id begins with.
        if (SwitcherNavigation::isTab(candidate) || !candidate.window || candidate.application != entry->application) continue;
        if (!SwitcherNavigation::isTabOf(entry->id, candidate.id)) continue;
        // The filter may hide the parent, so it is removed before the parent is selected.
        m_query.clear();
        updatePanelFrame();
        select(candidate);
        return;
    }
}

void SwitcherSession::quitSelectedApplication(const SwitchableWindow& entry) {
    // The panel closes only if the request was accepted. A refusal, or no quit service at all,
    // leaves it open with a notice.
    if (m_services.quitApplication && m_services.quitApplication(entry.application)) {
        hide();
        return;
    }
    m_tabNotice = LocalizedText{"Aplikacja nie pozwoliła zakończyć działania.", "The application did not allow quitting."};
    notify();
}

// ---- the panel window ----------------------------------------------------------------------

void SwitcherSession::makePanelIfNeeded() {
    // Makes the panel at most once until it is discarded. Without a factory there is none, and the
    // code that uses the panel tests for that.
    if (m_panel || !m_services.makePanel) return;
    m_panel = m_services.makePanel();
}

void SwitcherSession::showPanel() {
    makePanelIfNeeded();
    if (!m_panel) return;
    // Read once per presentation, so the panel stays on its screen when the pointer moves to
    // another.
    m_presentationBounds = m_panel->screenUnderMouse();
    // The frame is set before the panel appears, so it does not show first with the size of the
    // last presentation.
    updatePanelFrame();
    m_panel->present();
}

void SwitcherSession::updatePanelFrame() {
    if (!m_panel || !m_presentationBounds) return;
    std::optional<int> currentTop;
    // Passed only in search mode with the panel on screen; otherwise the panel is centred again.
    // This keeps the search field in place while typing changes the number of rows.
    if (m_stickySearch && m_panel->isVisible()) currentTop = m_panel->frame().top();
    const SwitcherPanelFrame next = SwitcherPanelFrame::compute(settings().layout, m_stickySearch, int(results().size()),
                                                                agentAccounts(), *m_presentationBounds, currentTop);
    if (m_panel->frame() != next.frame) m_panel->setFrame(next.frame, next.cornerRadius);
}

void SwitcherSession::discardHiddenPanel() {
    // A visible panel is kept, so the presentation on screen is not cut off.
    if (!m_panel || m_panel->isVisible()) return;
    m_panel.reset();
}
