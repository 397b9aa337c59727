#pragma once

#include "agents/AIAgentConfiguration.h"
#include "agents/AIAgentMonitor.h"
#include "agents/AgentAccountDirectory.h"
#include "agents/AgentFinishedTurn.h"
#include "agents/AgentLogStore.h"
#include "agents/AgentTurnAnnouncer.h"
#include "agents/GeminiQuotaReader.h"
#include "core/Clock.h"

#include <QFuture>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AgentLogStoreExecutor;
class AgentLogWatcher;
class Defaults;
class FileEvents;
class FileEventStream;
class UserNotifications;

// The AI agent monitor: owns the configuration, the log store and the file watcher of one run,
// publishes usage and the working flag, and hands finished turns to its announcer. Main thread only; every
// asynchronous job remembers the run number it started in and drops its results once another
// run has begun, and only one reading job (initial scan, drain, quiet check) runs at a time.
class LiveAIAgentMonitor : public AIAgentMonitor {
    Q_OBJECT
public:
    struct Services {
        Defaults* defaults = nullptr;                  // none: settings live in memory only
        UserNotifications* notifications = nullptr;   // none: no notification, the sound rule applies
        std::shared_ptr<FileEvents> fileEvents;
        std::shared_ptr<Clock> clock;
        AgentAccountDirectory::Environment environment;
        std::optional<QString> claudeConfigPath;       // the store's default; none: the standard one
        // Antigravity quotas; none: never fetched.
        std::function<QFuture<GeminiQuotaReader::Fetch>(const QStringList& dirs, const QDateTime& now)> fetchGeminiQuotas;
        std::function<void()> playSound;  // the short alert of a finished turn

        // The services of this machine.
        // `playSound` is the desktop's short alert.
        static Services system(Defaults* defaults, UserNotifications* notifications, std::function<void()> playSound);
    };

    static constexpr const char* kDiscoveredGeminiDirsKey = "AIAgents.discoveredGeminiDirs";
    static constexpr qint64 kGeminiQuotaThrottleSeconds = 30;
    // The agents' folders are looked at when an entry is created, removed or renamed in a folder
    // that decides them (the home folder, the agents' folders, their parents): a log folder that
    // appears, goes or is made again (the log watch cannot see that) starts a new run. Where that
    // cannot be watched, they are looked at this often.
    static constexpr qint64 kFolderCheckMs = 5000;
    static constexpr int kFolderWatchLatencyMs = 1000;

    explicit LiveAIAgentMonitor(Services services, QObject* parent = nullptr);
    ~LiveAIAgentMonitor() override;

    bool started() const override { return m_started; }
    void setStarted(bool started) override { m_started = started; }
    void start();
    void stop();
    void restart() override;
    void teardown() override;

    const AIAgentConfiguration& configuration() const { return m_configuration; }
    // Saves; restarts when what is watched changed.
    void setConfiguration(const AIAgentConfiguration& configuration);

    const AgentUsageSnapshot& snapshot() const { return m_snapshot; }
    bool isScanning() const { return m_isScanning; }
    const QSet<AIAgentKind>& installedKinds() const { return m_installedKinds; }
    const QList<AgentAccount>& allAccounts() const { return m_allAccounts; }
    const QList<AgentAccount>& accounts() const { return m_accounts; }
    const QStringList& discoveredGeminiDirs() const { return m_discoveredGeminiDirs; }
    QList<AgentAccountUsage> menuAccounts() const override;
    QList<AgentAccountUsage> switcherAccounts() const;
    qint64 generation() const { return m_generation; }
    bool isWatching() const;
    bool hasQuietCheck() const { return m_quietTimer != nullptr; }
    // The folders whose entries decide the accounts' folders (each the nearest one that exists).
    static QStringList foldersDecidingAccounts(const QList<AgentAccount>& accounts,
                                               const AgentAccountDirectory::Environment& environment);
    // The accounts' log folders with the identity of each: another value means other folders.
    static QStringList folderFingerprint(const QList<AgentAccount>& accounts);
    // A reading job (initial scan, drain, quiet check) runs or is about to.
    bool isReading() const { return m_draining; }
    // The quiet check runs a quarter second after the deadline, never sooner than half a second on.
    static qint64 quietCheckDelayMs(const QDateTime& now, const QDateTime& deadline);

    void refreshInstalledKinds();
    void refreshNow();
    void refreshQuotasIfNeeded();
    void refreshGeminiQuota(bool force);
    void setAccount(const QString& id, bool visible);
    // False when the folder is not an account folder of that kind.
    bool addAccount(AIAgentKind kind, const QString& path);
    void removeAccount(const AgentAccount& account);

    void previewAnnouncement();
    // The notification, sound and banner of each finished turn; a view shows its banner.
    AgentTurnAnnouncer& announcer() const { return *m_announcer; }

    // The store, for tests that look at what it holds.
    AgentLogStoreExecutor& store() const { return *m_store; }

private:
    void refresh(qint64 generation, std::function<void()> then);
    void drain(qint64 generation);
    void startDrainIfIdle(qint64 generation);
    void handle(const QList<AgentFinishedTurn>& turns);
    void resolveQuiet(qint64 generation);
    void scheduleQuietCheck(const std::optional<QDateTime>& deadline, qint64 generation);
    void publishSnapshot(const AgentUsageSnapshot& snapshot);
    void updateWorking();
    void setScanning(bool scanning);
    void onWatcherBatch(qint64 generation, const QStringList& paths);
    void scheduleFolderCheck(qint64 generation);
    void checkFolders(qint64 generation);
    void watchFolders(qint64 generation, const QStringList& folders);

    Services m_services;
    AIAgentConfiguration m_configuration;
    AgentUsageSnapshot m_snapshot;
    bool m_isScanning = false;
    QSet<AIAgentKind> m_installedKinds;
    QList<AgentAccount> m_allAccounts;
    QList<AgentAccount> m_accounts;
    QStringList m_discoveredGeminiDirs;
    std::unique_ptr<AgentLogStoreExecutor> m_store;
    std::unique_ptr<AgentLogWatcher> m_watcher;
    QSet<QString> m_pending;
    bool m_draining = false;
    qint64 m_generation = 0;
    bool m_started = false;
    bool m_lastWorking = false;
    std::unique_ptr<Clock::Timer> m_quietTimer;
    std::unique_ptr<Clock::Timer> m_folderTimer;
    std::unique_ptr<FileEventStream> m_folderWatch;
    QStringList m_watchedFolders;
    QStringList m_folders;  // the fingerprint of this run's folders
    std::unique_ptr<AgentTurnAnnouncer> m_announcer;
    std::optional<QDateTime> m_geminiQuotaCheckedAt;
};
