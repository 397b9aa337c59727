/*
 * Turns the agents' log files and quota answers into one published usage snapshot. A run begins in
 * restart(), which starts the watches and an initial scan; later file batches gather in m_pending,
 * are read by drain() and end in refresh(), which publishes and plans the next quiet check. Store
 * work finishes asynchronously, so each callback compares the run number it captured with
 * m_generation and does nothing if they differ. m_draining lets one reading job run at a time, and
 * whoever sets it must clear it and call startDrainIfIdle(), or waiting paths would never be read.
 */
#include "agents/LiveAIAgentMonitor.h"

#include "agents/AgentLogStoreExecutor.h"
#include "agents/AgentLogWatcher.h"
#include "core/Background.h"
#include "core/Localization.h"
#include "platform/Defaults.h"
#include "platform/FileEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <sys/stat.h>

LiveAIAgentMonitor::Services LiveAIAgentMonitor::Services::system(Defaults* defaults, UserNotifications* notifications,
                                                                   std::function<void()> playSound) {
    Services s;
    s.defaults = defaults;
    s.notifications = notifications;
    s.fileEvents = FileEvents::system();
    s.clock = Clock::system();
    s.environment = AgentAccountDirectory::Environment::current();
    auto reader = std::make_shared<GeminiQuotaReader>(ProcessRunner::system(), Tools::system(), s.environment.home,
                                                      s.clock);
    // The lambda holds the reader by shared_ptr, so it lives as long as a copy of the function
    // does.
    s.fetchGeminiQuotas = [reader](const QStringList& dirs, const QDateTime& now) { return reader->fetch(dirs, now); };
    s.playSound = std::move(playSound);
    return s;
}

// m_services is declared before m_store, so it is already filled when the store reads
// claudeConfigPath from it.
LiveAIAgentMonitor::LiveAIAgentMonitor(Services services, QObject* parent)
    : AIAgentMonitor(parent), m_services(std::move(services)),
      m_store(std::make_unique<AgentLogStoreExecutor>(m_services.claudeConfigPath)) {
    // Must come before the announcer is built, which is handed this clock.
    if (!m_services.clock) m_services.clock = Clock::system();
    m_announcer = std::make_unique<AgentTurnAnnouncer>(
        AgentTurnAnnouncer::Services{m_services.notifications, m_services.clock, m_services.playSound}, m_configuration);
    connect(m_announcer.get(), &AgentTurnAnnouncer::announced, this, &AIAgentMonitor::changed);
    if (m_services.defaults) {
        if (const auto stored = m_services.defaults->value(QLatin1String(kDiscoveredGeminiDirsKey));
            stored && stored->isArray()) {
            // Elements that are not strings are skipped, and a stored value that is not an array
            // counts as none.
            for (const QJsonValue& v : stored->toArray())
                if (v.isString()) m_discoveredGeminiDirs << v.toString();
        }
        m_configuration = AIAgentConfiguration::load(*m_services.defaults);
    }
    // Comes after loading, because the accounts follow from the configuration and the discovered
    // folders. No log is read until start().
    refreshInstalledKinds();
}

LiveAIAgentMonitor::~LiveAIAgentMonitor() {
    // The watchers' threads must be gone before anything they could post to.
    m_watcher.reset();
    m_folderWatch.reset();
}

void LiveAIAgentMonitor::start() {
    if (m_started) return;
    m_started = true;
    restart();
}

// The flag goes down first, so a later restart() ends in its idle branch instead of beginning a
// run.
void LiveAIAgentMonitor::stop() {
    m_started = false;
    teardown();
}

bool LiveAIAgentMonitor::isWatching() const { return m_watcher && m_watcher->isRunning(); }

void LiveAIAgentMonitor::setConfiguration(const AIAgentConfiguration& configuration) {
    if (configuration == m_configuration) return;
    // The new value is in place before saving and before changed(), so listeners already read it;
    // the old one is kept only to decide about the restart.
    const AIAgentConfiguration before = std::exchange(m_configuration, configuration);
    if (m_services.defaults) m_configuration.save(*m_services.defaults);
    emit changed();
    if (AIAgentConfiguration::needsRestart(before, m_configuration)) restart();
}

QList<AgentAccountUsage> LiveAIAgentMonitor::menuAccounts() const {
    return m_configuration.enabled && m_configuration.showInMenu ? m_snapshot.accounts : QList<AgentAccountUsage>{};
}

QList<AgentAccountUsage> LiveAIAgentMonitor::switcherAccounts() const {
    return m_configuration.enabled && m_configuration.showInSwitcher ? m_snapshot.accounts : QList<AgentAccountUsage>{};
}

// Ends the current run. Raising m_generation makes callbacks still on their way drop their
// results, which is why m_draining can be cleared here although a job may be unfinished. The
// published snapshot is left as it is until someone publishes another.
void LiveAIAgentMonitor::teardown() {
    ++m_generation;
    m_geminiQuotaCheckedAt.reset();
    m_watcher.reset();
    m_quietTimer.reset();
    m_folderTimer.reset();
    m_folderWatch.reset();
    m_watchedFolders.clear();
    m_pending.clear();
    m_draining = false;
    setScanning(false);
    m_store->reset();
}

// Begins a new run, or goes idle when the monitor is stopped or disabled. Everything of the old
// run is torn down first, so calling it at any time is allowed, even from a callback, provided the
// caller then stops using its old run number.
void LiveAIAgentMonitor::restart() {
    teardown();
    refreshInstalledKinds();
    if (!m_started || !m_configuration.enabled) {
        // Publishing the empty snapshot before updateWorking() lets a working flag that was on go
        // off, as it is computed from the snapshot.
        publishSnapshot(AgentUsageSnapshot{});
        updateWorking();
        return;
    }
    const qint64 g = m_generation;
    m_accounts = AgentAccountDirectory::accounts(m_configuration, m_discoveredGeminiDirs, false, m_services.environment);
    QList<AgentLogRoot> roots;
    // Each log folder becomes its own root tagged with its account's id: two accounts with two
    // folders each give four roots.
    for (const AgentAccount& account : std::as_const(m_accounts))
        for (const QString& path : account.logRoots) roots.append(AgentLogRoot{account.kind, path, account.id});
    setScanning(true);
    // Taken before the watcher starts, so batches that arrive during the scan only collect in
    // m_pending and are read once the first refresh is done.
    m_draining = true;

    m_watcher = std::make_unique<AgentLogWatcher>(m_services.fileEvents, [this, g](const QStringList& paths) {
        // On the watch's thread: only hand the batch over. The watch is stopped before this
        // object goes, so `this` is alive while a batch is posted.
        QMetaObject::invokeMethod(this, [this, g, paths] { onWatcherBatch(g, paths); }, Qt::QueuedConnection);
    });
    QStringList paths;
    for (const AgentLogRoot& r : std::as_const(roots)) paths << r.path;
    // Started before the scan is queued, so a file written while the scan runs is still reported.
    m_watcher->start(paths);
    m_folders = folderFingerprint(m_accounts);
    watchFolders(g, foldersDecidingAccounts(m_accounts, m_services.environment));

    whenFinished(m_store->scanInitial(roots, m_accounts, m_services.clock->now()), this, [this, g] {
        // From here the order is scan, first snapshot, forced quota fetch, then release of
        // m_draining and a drain of what piled up meanwhile.
        if (m_generation != g) return;
        setScanning(false);
        refresh(g, [this, g] {
            refreshGeminiQuota(true);
            if (m_generation != g) return;  // the quota fetch may have restarted
            m_draining = false;
            startDrainIfIdle(g);
        });
    });
}

// Builds one line per log folder from kind, account id, path and, if it exists, device and inode.
// A missing folder ends in an empty last part, so its appearing changes the line, as does a folder
// made again under another inode.
QStringList LiveAIAgentMonitor::folderFingerprint(const QList<AgentAccount>& accounts) {
    QStringList out;
    for (const AgentAccount& a : accounts) {
        for (const QString& root : a.logRoots) {
            struct stat st;
            const bool there = ::stat(QFile::encodeName(root).constData(), &st) == 0;
            out << AIAgentKinds::rawValue(a.kind) + QLatin1Char('|') + a.id + QLatin1Char('|') + root + QLatin1Char('|')
                       + (there ? QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino)) : QString());
        }
    }
    return out;
}

QStringList LiveAIAgentMonitor::foldersDecidingAccounts(const QList<AgentAccount>& accounts,
                                                       const AgentAccountDirectory::Environment& environment) {
    const QString home = environment.home;
    QStringList wanted{home, home + QStringLiteral("/.config/claude")};
    // An environment variable that is set but empty counts as not set.
    const auto chosen = [](const std::optional<QString>& dir, const QString& fallback) {
        return dir && !dir->isEmpty() ? *dir : fallback;
    };
    wanted << chosen(environment.claudeConfigDir, home + QStringLiteral("/.claude"))
           << chosen(environment.codexHome, home + QStringLiteral("/.codex")) << home + QStringLiteral("/.gemini");
    // Variants beside the defaults (~/.claude-work), found again whenever the home folder changes.
    static const QStringList prefixes{QStringLiteral(".claude"), QStringLiteral(".codex"), QStringLiteral(".gemini")};
    // The separator is required: .claude-work and .claude_work match, .claudette does not. The
    // plain folders were added above.
    for (const QString& name : QDir(home).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        for (const QString& prefix : prefixes)
            if (name.startsWith(prefix + QLatin1Char('-')) || name.startsWith(prefix + QLatin1Char('_')))
                wanted << home + QLatin1Char('/') + name;
    for (const AgentAccount& a : accounts) {
        wanted << a.basePath;
        for (const QString& variant : {QStringLiteral("antigravity"), QStringLiteral("antigravity-ide"),
                                       QStringLiteral("antigravity-acp")})
            if (a.kind == AIAgentKind::Gemini) wanted << a.basePath + QLatin1Char('/') + variant;
        // The parent is wanted because a log folder's own creation or removal shows there, not
        // inside it.
        for (const QString& root : a.logRoots) wanted << QFileInfo(root).absolutePath();
    }
    // Each folder and its parent (a folder made again shows there), each as the nearest folder
    // that exists, so one created later is seen too.
    QStringList folders;
    for (const QString& path : std::as_const(wanted)) {
        const QString clean = QDir::cleanPath(path);
        for (QString folder : {clean, QFileInfo(clean).absolutePath()}) {
            // Climbs until a folder exists; the second test stops at the root, whose parent is
            // itself. If /home/u/.gemini is missing but /home/u exists, /home/u is taken for both
            // the folder and its parent, and the contains() test keeps it once.
            while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).absolutePath())
                folder = QFileInfo(folder).absolutePath();
            if (!folders.contains(folder)) folders << folder;
        }
    }
    // Sorted so that watchFolders() can compare two lists directly, whatever order the accounts
    // came in.
    folders.sort();
    return folders;
}

void LiveAIAgentMonitor::watchFolders(qint64 g, const QStringList& folders) {
    // A watch that is still here belongs to this run, since teardown() drops it, so its captured
    // run number is still right.
    if (m_folderWatch && folders == m_watchedFolders) return;
    m_folderWatch.reset();
    m_folderWatch = m_services.fileEvents
                        ? m_services.fileEvents->watchNames(folders, kFolderWatchLatencyMs,
                                                            [this, g](const QStringList&) {
                                                                // On the watch's thread: only say so.
                                                                QMetaObject::invokeMethod(
                                                                    this, [this, g] { checkFolders(g); },
                                                                    Qt::QueuedConnection);
                                                            })
                        : nullptr;
    m_watchedFolders = m_folderWatch ? folders : QStringList{};
    // Without the watch, a look now and then.
    if (m_folderWatch) m_folderTimer.reset();
    else scheduleFolderCheck(g);
}

void LiveAIAgentMonitor::scheduleFolderCheck(qint64 g) {
    m_folderTimer = m_services.clock->singleShot(kFolderCheckMs, [this, g] {
        // Posted, because the check can replace or drop m_folderTimer, which must not happen
        // inside its own callback.
        QMetaObject::invokeMethod(this, [this, g] { checkFolders(g); }, Qt::QueuedConnection);
    });
}

void LiveAIAgentMonitor::checkFolders(qint64 g) {
    if (m_generation != g) return;
    // The folders are looked at on the store's thread, never here.
    const AIAgentConfiguration configuration = m_configuration;
    const QStringList discovered = m_discoveredGeminiDirs;
    const AgentAccountDirectory::Environment environment = m_services.environment;
    struct Look {
        QStringList fingerprint;
        QStringList deciding;
    };
    whenFinished(m_store->run([configuration, discovered, environment](AgentLogStore&) {
                     const auto accounts = AgentAccountDirectory::accounts(configuration, discovered, false, environment);
                     return Look{folderFingerprint(accounts), foldersDecidingAccounts(accounts, environment)};
                 }),
                 this, [this, g](const Look& look) {
                     if (m_generation != g) return;
                     // Other folders mean other roots, which needs a new run. If only the deciding
                     // folders differ, moving the folder watch is enough.
                     if (look.fingerprint != m_folders) {
                         restart();
                         return;
                     }
                     watchFolders(g, look.deciding);
                 });
}

void LiveAIAgentMonitor::onWatcherBatch(qint64 g, const QStringList& paths) {
    if (m_generation != g) return;
    // A set, so a file reported several times before the next drain is read once.
    for (const QString& p : paths) m_pending.insert(p);
    startDrainIfIdle(g);
}

void LiveAIAgentMonitor::startDrainIfIdle(qint64 g) {
    // Does nothing while a job runs; that job calls this again when it ends.
    if (m_draining || m_pending.isEmpty()) return;
    m_draining = true;
    drain(g);
}

// Reads waiting paths batch after batch with m_draining held throughout, and refreshes once after
// the last.
void LiveAIAgentMonitor::drain(qint64 g) {
    if (m_generation != g) return;
    // Emptied before the job starts, so a path reported during the ingest lands in the next batch
    // instead of being lost.
    const QSet<QString> batchSet = std::exchange(m_pending, {});
    const QStringList batch(batchSet.begin(), batchSet.end());
    // contains() also matches names that go on after .db, such as SQLite's -wal file. The fetch is
    // unforced, so frequent writes stay within the throttle.
    if (std::any_of(batch.begin(), batch.end(),
                    [](const QString& p) { return p.contains(QLatin1String("/conversation_summaries.db")); }))
        refreshGeminiQuota(false);
    whenFinished(m_store->ingest(batch, m_services.clock->now()), this, [this, g](const QList<AgentFinishedTurn>& turns) {
        if (m_generation != g) return;
        handle(turns);
        if (!m_pending.isEmpty()) {
            drain(g);
            return;
        }
        refresh(g, [this, g] {
            m_draining = false;
            startDrainIfIdle(g);
        });
    });
}

void LiveAIAgentMonitor::handle(const QList<AgentFinishedTurn>& turns) {
    // A negative setting counts as 0. With a minimum of 30, a turn of 29.5 seconds stays silent
    // and one of 30 is announced.
    const double minimum = std::max(0, m_configuration.minimumTaskSeconds);
    for (const AgentFinishedTurn& turn : turns)
        if (turn.duration >= minimum) m_announcer->announce(turn);
}

// Fetches the store's state and publishes it. It does not touch m_draining: a reading job releases
// the flag in `then`, while quota updates pass an empty function and may run beside a job. If the
// run has changed, `then` is not called.
void LiveAIAgentMonitor::refresh(qint64 g, std::function<void()> then) {
    whenFinished(m_store->state(m_services.clock->now()), this, [this, g, then](const AgentLogStore::UsageState& state) {
        if (m_generation != g) return;
        publishSnapshot(state.snapshot);
        // Must follow publishSnapshot(), whose sessions it reads.
        updateWorking();
        scheduleQuietCheck(state.nextQuietCheck, g);
        if (then) then();
    });
}

void LiveAIAgentMonitor::publishSnapshot(const AgentUsageSnapshot& snapshot) {
    if (snapshot == m_snapshot) return;
    m_snapshot = snapshot;
    emit changed();
}

void LiveAIAgentMonitor::updateWorking() {
    const bool working = std::any_of(m_snapshot.sessions.begin(), m_snapshot.sessions.end(),
                                     [](const AgentSession& s) { return s.isWorking; });
    // The signal goes out only when the flag flips, not with each snapshot.
    if (working == m_lastWorking) return;
    m_lastWorking = working;
    emit workingChanged(working);
}

void LiveAIAgentMonitor::setScanning(bool scanning) {
    if (scanning == m_isScanning) return;
    m_isScanning = scanning;
    emit changed();
}

void LiveAIAgentMonitor::scheduleQuietCheck(const std::optional<QDateTime>& deadline, qint64 g) {
    // Dropping the old timer first leaves at most one check pending, and none when the state names
    // no deadline.
    m_quietTimer.reset();
    if (!deadline) return;
    m_quietTimer = m_services.clock->singleShot(quietCheckDelayMs(m_services.clock->now(), *deadline), [this, g] {
        // Posted, so the timer is not dropped while it runs.
        QMetaObject::invokeMethod(this, [this, g] { resolveQuiet(g); }, Qt::QueuedConnection);
    });
}

qint64 LiveAIAgentMonitor::quietCheckDelayMs(const QDateTime& now, const QDateTime& deadline) {
    // A deadline 2000 ms ahead gives 2250; one 100 ms ahead gives 350, raised to 500; one already
    // past by more than 250 ms would be negative and also gives 500.
    return std::max<qint64>(now.msecsTo(deadline) + 250, 500);
}

void LiveAIAgentMonitor::resolveQuiet(qint64 g) {
    // Skipping is fine while a job runs: it ends in refresh(), which plans the check anew from the
    // fresh state.
    if (m_generation != g || m_draining) return;
    m_draining = true;
    whenFinished(m_store->resolveQuiet(m_services.clock->now()), this, [this, g](const QList<AgentFinishedTurn>& turns) {
        if (m_generation != g) return;
        handle(turns);
        refresh(g, [this, g] {
            m_draining = false;
            startDrainIfIdle(g);
        });
    });
}

void LiveAIAgentMonitor::refreshQuotasIfNeeded() {
    // During the initial scan nothing is asked, as the scan ends with its own refresh and a forced
    // Gemini fetch.
    if (!m_started || !m_configuration.enabled || m_isScanning) return;
    const qint64 g = m_generation;
    whenFinished(m_store->refreshClaudeQuotas(m_services.clock->now()), this, [this, g] {
        // The run is checked here because refresh() would otherwise publish under an old number's
        // work for nothing.
        if (m_generation == g) refresh(g, {});
    });
    refreshGeminiQuota(false);
}

void LiveAIAgentMonitor::refreshNow() {
    refreshQuotasIfNeeded();
    refreshGeminiQuota(true);
}

void LiveAIAgentMonitor::refreshGeminiQuota(bool force) {
    if (!m_started || !m_configuration.enabled || !m_configuration.geminiEnabled) return;
    const QDateTime now = m_services.clock->now();
    // secsTo() counts whole seconds, so after 29.9 seconds the call is still skipped and after 30
    // it goes through. teardown() clears the time, so a new run is not held back.
    if (!force && m_geminiQuotaCheckedAt && m_geminiQuotaCheckedAt->secsTo(now) < kGeminiQuotaThrottleSeconds) return;
    if (!m_services.fetchGeminiQuotas) return;
    // Noted when asking, not when answered, so unforced calls made while a fetch is under way are
    // throttled too.
    m_geminiQuotaCheckedAt = now;
    const qint64 g = m_generation;
    QList<AgentAccount> geminiAccounts;
    QStringList dirs;
    for (const AgentAccount& a : std::as_const(m_accounts)) {
        if (a.kind != AIAgentKind::Gemini) continue;
        geminiAccounts << a;
        dirs << a.basePath;
    }
    // Already discovered folders are asked for as well, so they do not come back as discovered and
    // start one restart after another.
    dirs << m_discoveredGeminiDirs;
    whenFinished(m_services.fetchGeminiQuotas(dirs, now), this, [this, g, geminiAccounts](const GeminiQuotaReader::Fetch& fetch) {
        if (m_generation != g) return;
        for (auto it = fetch.results.constBegin(); it != fetch.results.constEnd(); ++it) {
            const auto account = std::find_if(geminiAccounts.begin(), geminiAccounts.end(),
                                              [&](const AgentAccount& a) { return a.basePath == it.key(); });
            // A folder that was asked for but has no account in this run gives an answer with
            // nowhere to go.
            if (account == geminiAccounts.end()) continue;
            m_store->setGeminiQuota(account->id, AgentLogStore::GeminiQuota{it->plan, it->limits, it->email, it->name});
            // An answer without an email leaves the account's earlier detail in place.
            if (it->email) m_store->setAccountDetail(account->id, it->email);
        }
        if (!fetch.discovered.isEmpty()) {
            QStringList merged = m_discoveredGeminiDirs;
            for (const QString& d : fetch.discovered)
                if (!merged.contains(d)) merged << d;
            std::sort(merged.begin(), merged.end());
            m_discoveredGeminiDirs = merged;
            if (m_services.defaults)
                m_services.defaults->setValue(QLatin1String(kDiscoveredGeminiDirsKey), QJsonArray::fromStringList(merged));
            // The new folders become accounts only in a new run. It raises m_generation, so there
            // is nothing left to refresh for this one.
            restart();
            return;
        }
        refresh(g, {});
    });
}

void LiveAIAgentMonitor::refreshInstalledKinds() {
    const QList<AgentAccount> all =
        AgentAccountDirectory::accounts(m_configuration, m_discoveredGeminiDirs, true, m_services.environment);
    // Both lists are updated before the single changed(), so listeners never see new accounts with
    // old kinds.
    bool changedAny = false;
    if (all != m_allAccounts) {
        m_allAccounts = all;
        changedAny = true;
    }
    QSet<AIAgentKind> kinds;
    for (const AgentAccount& a : all) kinds.insert(a.kind);
    if (kinds != m_installedKinds) {
        m_installedKinds = kinds;
        changedAny = true;
    }
    if (changedAny) emit changed();
}

void LiveAIAgentMonitor::setAccount(const QString& id, bool visible) {
    AIAgentConfiguration c = m_configuration;
    // Removing first means the id is listed at most once, however often the account is hidden.
    c.hiddenAccounts.removeAll(id);
    setConfiguration(c);
    if (visible) return;
    c = m_configuration;
    c.hiddenAccounts.append(id);
    setConfiguration(c);
}

bool LiveAIAgentMonitor::addAccount(AIAgentKind kind, const QString& path) {
    // Validity and duplicates are judged on the resolved path, which is also what gets stored.
    const QString resolved = AgentAccountDirectory::resolvedPath(path);
    if (!AgentAccountDirectory::isValidFolder(resolved, kind)) return false;
    const AgentAccountConfig entry{kind, resolved};
    // Already added counts as success; nothing is saved or restarted.
    if (m_configuration.extraAccounts.contains(entry)) return true;
    AIAgentConfiguration c = m_configuration;
    c.extraAccounts.append(entry);
    setConfiguration(c);
    return true;
}

void LiveAIAgentMonitor::removeAccount(const AgentAccount& account) {
    AIAgentConfiguration c = m_configuration;
    c.extraAccounts.removeIf(
        [&](const AgentAccountConfig& e) { return e.kind == account.kind && e.path == account.basePath; });
    setConfiguration(c);
    // An account that was merely found has no entry to drop and would be found again, so it is
    // hidden by its id instead.
    if (!account.isUserAdded && !account.isDefault) setAccount(account.id, false);
}

void LiveAIAgentMonitor::previewAnnouncement() { m_announcer->preview(); }
