/*
 * Runs cleanup scans and moves on the thread pool and brings their results back to the application
 * object's thread, where the manager's state changes. A scan goes through beginScan, which cancels
 * the previous one and takes a new generation, then through runScan, which applies the result only
 * if that generation still stands. Worker code gets copies of what it needs and doesn't read
 * members. The candidates and the selection feed moveSelectionToTrash, which checks each path
 * again before moving it. The trash monitor reports removed applications and its own start through
 * callbacks set in the constructor.
 */
#include "cleanup/LiveDiskCleanupManager.h"

#include "core/DisplayFormat.h"
#include "core/LocalizedText.h"
#include "core/Localization.h"
#include "core/StablySorted.h"
#include "cleanup/TrashApplicationMonitor.h"
#include "platform/Defaults.h"
#include "platform/FileEvents.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <algorithm>

namespace {

LocalizedText monitorActiveText() {
    return LocalizedText{QStringLiteral("Monitor usuwania aplikacji jest aktywny."),
                         QStringLiteral("App deletion monitoring is active.")};
}

LocalizedText nothingInLocationsText() {
    return LocalizedText{QStringLiteral("Brak danych do posprzątania w wybranych lokalizacjach."),
                         QStringLiteral("No data to clean in selected locations.")};
}

LocalizedText leftoversFoundText(qsizetype n) {
    const LocalizedText count = DisplayFormat::countedText(
        n, {"powiązaną lokalizację", "powiązane lokalizacje", "powiązanych lokalizacji"},
        {"associated location", "associated locations"});
    // The pronoun has to agree with the count: "ją" and "it" for exactly 1, "je" and "them" for
    // the rest.
    const bool one = n == 1;
    return {QStringLiteral("Znaleziono %1. Kliknij Usuń, aby przenieść %2 do Kosza.").arg(count.pl, QString::fromUtf8(one ? "ją" : "je")),
            QStringLiteral("Found %1. Click Delete to move %2 to Trash.").arg(count.en, QLatin1String(one ? "it" : "them"))};
}

LocalizedText noLeftoversText() {
    return LocalizedText{QStringLiteral("Nie znaleziono pozostałości w sprawdzonych lokalizacjach. Niczego nie usunięto."),
                         QStringLiteral("No leftovers found in the checked locations. Nothing was removed.")};
}

LocalizedText stillInstalledText() {
    return LocalizedText{QStringLiteral("Aplikacja jest nadal zainstalowana, więc niczego nie zaznaczono."),
                         QStringLiteral("The application is still installed, so nothing was preselected.")};
}

LocalizedText movedText(int n) {
    return LocalizedText{QStringLiteral("Przeniesiono do Kosza: %1."), QStringLiteral("Moved to Trash: %1.")}.arg(n);
}

LocalizedText skippedText(int n) {
    return LocalizedText{QStringLiteral("Pominięto %1 (brak uprawnień do ich przeniesienia, np. należą do innego użytkownika). "
                                        "Możesz zmienić uprawnienia lub kliknąć ikonę teczki obok pliku, aby usunąć go w "
                                        "menedżerze plików."),
                         QStringLiteral("Skipped %1 (no permission to move them, e.g. they belong to another user). Change "
                                        "their permissions or click the folder icon to delete in the file manager.")}
        .arg(n);
}

LocalizedText failedText(int n) {
    return LocalizedText{QStringLiteral("Błąd przenoszenia: %1."), QStringLiteral("Failed to move: %1.")}.arg(n);
}

// Sizes each location in order and keeps the non-empty ones, largest first (stable).
QList<CleanupCandidate> sized(const QList<LeftoverLocation>& locations, const std::shared_ptr<std::atomic_bool>& cancel) {
    QList<CleanupCandidate> candidates;
    const auto cancelled = [cancel] { return cancel->load(); };
    for (const LeftoverLocation& location : locations) {
        // An empty list is fine on cancel, because runScan drops the result of a replaced
        // generation anyway.
        if (cancelled()) return {};
        const CleanupEstimate e = CleanupPolicy::estimate(location.path, cancelled);
        // Locations measured at 0 bytes are left out. The third value marks a size whose estimate
        // did not complete.
        if (e.bytes > 0) candidates.append({location.path, e.bytes, !e.complete, location.caution});
    }
    // Locations of equal size keep the order they were given in, so repeated scans list them
    // alike.
    return stablySorted(std::move(candidates),
                        [](const CleanupCandidate& a, const CleanupCandidate& b) { return a.bytes > b.bytes; });
}

// Unique paths in code-point order, without those inside another listed path.
QStringList outermost(QStringList paths) {
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    QStringList kept;
    for (const QString& path : std::as_const(paths)) {
        // With "/c/app", "/c/app/x" and "/c/apple", only "/c/app/x" is dropped. The added slash is
        // what keeps "/c/apple", and dropping nested paths keeps their bytes from being counted
        // twice.
        const bool inside = std::any_of(paths.cbegin(), paths.cend(), [&](const QString& other) {
            return other != path && path.startsWith(other + QLatin1Char('/'));
        });
        if (!inside) kept << path;
    }
    return kept;
}

}  // namespace

LiveDiskCleanupManager::Services LiveDiskCleanupManager::Services::system(Defaults* defaults) {
    // Captured by value below, so the returned function owns its copy and outlives this call.
    const FreedesktopTrash trash;
    return {defaults, FileEvents::system(), ApplicationFolders::system(), CleanupHome::current(),
            [trash](const QString& path) { return trash.moveToTrash(path); }};
}

LiveDiskCleanupManager::LiveDiskCleanupManager(Services services, QObject* parent)
    : DiskCleanupManager(parent), m_services(std::move(services)) {
    m_trashMonitor = std::make_unique<TrashApplicationMonitor>(m_services.fileEvents, m_services.applications);
    Defaults* defaults = m_services.defaults;
    // The monitor is on unless the stored setting says otherwise.
    m_trashMonitorEnabled = defaults ? defaults->boolean(kTrashMonitorEnabledKey).value_or(true) : true;
    std::optional<QList<CleanupTarget>> stored;
    if (defaults)
        if (const auto data = defaults->data(kTargetsKey)) stored = decodeCleanupTargets(*data);
    // With nothing stored, the list starts as the user cache target alone, and storing it right
    // away puts that default into the settings too.
    m_targets = stored.value_or(QList<CleanupTarget>{CleanupTarget::makeUserCache()});
    storeTargets();

    QPointer<LiveDiskCleanupManager> self(this);
    m_trashMonitor->onNewApplication = [self](const TrashedApplication& app) {
        if (self) emit self->applicationTrashed(app);
    };
    m_trashMonitor->onStarted = [self](const std::optional<LocalizedText>& failure) {
        // A start report can arrive after the monitor was disabled, and must not bring back the
        // status that setTrashMonitorEnabled cleared.
        if (!self || !self->m_trashMonitorEnabled) return;
        // Active only once the watch really runs.
        self->m_trashMonitorStatus = failure ? *failure : monitorActiveText();
        emit self->changed();
    };
}

LiveDiskCleanupManager::~LiveDiskCleanupManager() {
    // Lets a running scan end early. Its queued result finds the QPointer empty and is dropped.
    if (m_scanCancel) *m_scanCancel = true;
    m_trashMonitor->stop();
}

void LiveDiskCleanupManager::setTargets(const QList<CleanupTarget>& targets) {
    m_targets = targets;
    storeTargets();
    emit changed();
}

void LiveDiskCleanupManager::storeTargets() {
    // Without a settings store the targets last only as long as this object.
    if (!m_services.defaults) return;
    m_services.defaults->setData(kTargetsKey, encodeCleanupTargets(m_targets));
}

// Each scan gets its own flag. Reusing one and setting it back to false could revive the older
// scan, whose worker still holds a pointer to it.
std::pair<QUuid, LiveDiskCleanupManager::Cancel> LiveDiskCleanupManager::beginScan() {
    if (m_scanCancel) *m_scanCancel = true;
    m_generation = QUuid::createUuid();
    m_scanCancel = std::make_shared<std::atomic_bool>(false);
    return {m_generation, m_scanCancel};
}

// Runs work on a pool thread, then apply on the application object's thread. work must capture
// only copies, while apply may use the manager, since it is called after the check that the
// manager still exists.
void LiveDiskCleanupManager::runScan(QUuid token, std::function<ScanResult()> work,
                                     std::function<void(const ScanResult&)> apply) {
    QPointer<LiveDiskCleanupManager> self(this);
    QThreadPool::globalInstance()->start([self, token, work = std::move(work), apply = std::move(apply)] {
        ScanResult result = work();
        // Posted to the application object rather than the manager, which may be destroyed while
        // work runs. The QPointer is read only once the call has arrived there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, token, apply, result] {
            if (!self || self->m_generation != token) return;  // stale or cancelled
            // Cleared before apply and changed(), so listeners already see isScanning() as false.
            self->m_scanCancel.reset();
            self->m_busy = false;
            apply(result);
            emit self->changed();
        }, Qt::QueuedConnection);
    });
}

void LiveDiskCleanupManager::scan() {
    const auto [token, cancel] = beginScan();
    m_busy = true;
    m_message.reset();
    m_selected.clear();
    m_candidates.clear();
    // Announced before the work starts, so listeners see the emptied list and the busy state at
    // once.
    emit changed();
    QStringList patterns;
    // The worker gets copied patterns because setTargets may replace m_targets during the scan.
    for (const CleanupTarget& target : std::as_const(m_targets)) patterns << target.path;
    runScan(token, [patterns, cancel = cancel] {
        QStringList paths;
        for (const QString& pattern : patterns) {
            if (cancel->load()) return ScanResult{};
            paths << CleanupPolicy::resolve(pattern);
        }
        QList<LeftoverLocation> locations;
        // Targets may overlap, so their paths are reduced to the outermost ones before anything is
        // measured.
        for (const QString& path : outermost(paths)) locations.append({path, std::nullopt});
        return ScanResult{sized(locations, cancel), false};
    }, [this](const ScanResult& result) {
        m_candidates = result.candidates;
        if (m_candidates.isEmpty()) m_message = nothingInLocationsText();
    });
}

void LiveDiskCleanupManager::scanLeftovers(const TrashedApplication& application) {
    const auto [token, cancel] = beginScan();
    m_busy = true;
    m_message.reset();
    m_selected.clear();
    m_candidates.clear();
    m_showFullDiskAccessHint = false;
    m_cleanupAppName = application.name;
    emit changed();
    // Copies for the worker, which must not touch m_services.
    const CleanupHome home = m_services.home;
    const ApplicationFolders applications = m_services.applications;
    runScan(token, [application, home, applications, cancel = cancel] {
        // A folder another installed application answers to is that application's, never offered.
        QSet<QString> claimed;
        bool stillInstalled = false;
        for (const ApplicationEntry& entry : applications.installedEntries()) {
            // The removed application's own entry adds no claimed names. Otherwise its folders
            // would count as taken and a reinstalled application would show no leftovers.
            if (entry.identity == application.desktopId) {
                stillInstalled = true;  // reinstalled, or never gone: listed, nothing preselected
                continue;
            }
            for (const QString& name : entry.claimedNames()) claimed.insert(name);
        }
        // The names claimed by other installed applications go in here so that their folders can
        // be kept out of the result.
        const QList<LeftoverLocation> locations = CleanupPolicy::appLeftovers(
            application.desktopId, application.name, home, claimed, applications.programNames());
        return ScanResult{sized(locations, cancel), stillInstalled};
    }, [this](const ScanResult& result) {
        m_candidates = result.candidates;
        if (m_candidates.isEmpty()) {
            m_showFullDiskAccessHint = false;
            m_message = noLeftoversText();
            return;
        }
        // The access hint is considered only when there is something to move. The empty case above
        // has switched it off.
        m_showFullDiskAccessHint = !CleanupPolicy::hasFullDiskAccess();
        m_message = leftoversFoundText(m_candidates.size());
        // Returning here leaves m_selected empty, so the user has to pick each location by hand
        // while the application is installed.
        if (result.stillInstalled) {
            m_message = *m_message + LocalizedText::same(QStringLiteral(" ")) + stillInstalledText();
            return;
        }
        // Locations with a caution are listed but left unselected, so moving them takes a
        // deliberate choice.
        for (const CleanupCandidate& c : std::as_const(m_candidates))
            if (!c.caution) m_selected.insert(c.path);
    });
}

void LiveDiskCleanupManager::cancelScan() {
    // Without a running scan there is nothing to undo and no change is announced.
    if (!m_scanCancel) return;
    // The flag alone is not enough: the worker may already have finished and queued its result.
    // The new generation makes runScan drop that one too.
    m_generation = QUuid::createUuid();
    *m_scanCancel = true;
    m_scanCancel.reset();
    m_busy = false;
    emit changed();
}

// Resets only what the review shows. A scan in progress is not cancelled here, that is
// cancelScan's task.
void LiveDiskCleanupManager::clearLeftoverReview() {
    m_cleanupAppName.reset();
    m_candidates.clear();
    m_selected.clear();
    m_message.reset();
    m_showFullDiskAccessHint = false;
    emit changed();
}

void LiveDiskCleanupManager::moveSelectionToTrash() {
    QStringList items;
    // Walking the candidates keeps the listed order and ignores selected paths that are no longer
    // listed.
    for (const CleanupCandidate& c : std::as_const(m_candidates))
        if (m_selected.contains(c.path)) items << c.path;
    if (items.isEmpty()) return;
    m_busy = true;
    emit changed();

    struct Outcome {
        QSet<QString> moved;
        int skipped = 0;
        int failed = 0;
    };
    // Copied for the worker, so the moves can go on even if the manager is destroyed meanwhile.
    const QString home = m_services.home.home;
    const auto moveToTrash = m_services.moveToTrash;
    QPointer<LiveDiskCleanupManager> self(this);
    QThreadPool::globalInstance()->start([self, items, home, moveToTrash] {
        Outcome outcome;
        for (const QString& path : items) {
            // Checked again: the item may have become a link into a protected place meanwhile.
            if (!CleanupPolicy::validate(path, home)) {
                // A path that no longer passes the check is counted as failed and left where it
                // is.
                ++outcome.failed;
                continue;
            }
            const auto result = moveToTrash(path);
            switch (result.outcome) {
            case FreedesktopTrash::Outcome::moved: outcome.moved.insert(path); break;
            case FreedesktopTrash::Outcome::permissionDenied: ++outcome.skipped; break;
            case FreedesktopTrash::Outcome::failed: ++outcome.failed; break;
            }
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, outcome] {
            if (!self) return;
            // Only items that really moved leave the list. Skipped and failed ones stay visible
            // for another try, though the selection is cleared.
            self->m_candidates.removeIf([&](const CleanupCandidate& c) { return outcome.moved.contains(c.path); });
            self->m_selected.clear();
            self->m_busy = false;
            if (outcome.skipped > 0) self->m_showFullDiskAccessHint = true;
            // The moved count is shown even when it is 0, the others only when above 0. With 3
            // moved, 1 skipped and 0 failed, the message has two parts.
            QList<LocalizedText> parts{movedText(int(outcome.moved.size()))};
            if (outcome.skipped > 0) parts << skippedText(outcome.skipped);
            if (outcome.failed > 0) parts << failedText(outcome.failed);
            self->m_message = LocalizedText::join(parts, QStringLiteral(" "));
            emit self->changed();
        }, Qt::QueuedConnection);
    });
}

void LiveDiskCleanupManager::setTrashMonitorEnabled(bool enabled) {
    if (enabled) {
        m_trashMonitorEnabled = true;
        if (m_services.defaults) m_services.defaults->setBool(kTrashMonitorEnabledKey, true);
        // The status turns active when the watch has really started.
        if (!m_trashMonitor->isWatching()) m_trashMonitorStatus.reset();
        m_trashMonitor->start();
    } else {
        // Stopping makes the monitor drop reports still on their way, before the setting and the
        // status change.
        stopTrashMonitor();
        m_trashMonitorEnabled = false;
        if (m_services.defaults) m_services.defaults->setBool(kTrashMonitorEnabledKey, false);
        m_trashMonitorStatus.reset();
    }
    emit changed();
}

void LiveDiskCleanupManager::startTrashMonitorIfEnabled() {
    if (m_trashMonitorEnabled) m_trashMonitor->start();
}

// The stored setting stays as it is, so startTrashMonitorIfEnabled can resume the watch later.
void LiveDiskCleanupManager::stopTrashMonitor() { m_trashMonitor->stop(); }
