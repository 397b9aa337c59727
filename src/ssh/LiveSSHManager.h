#pragma once

#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "platform/TcpProbes.h"
#include "ssh/SSHConfigCheck.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigHosts.h"
#include "ssh/SSHManager.h"
#include "ssh/SSHServerStore.h"

#include <QHash>
#include <QThreadPool>

#include <limits>
#include <memory>

class ConfigReadCancel;
class ProcessRunner;
class Terminal;

// The SSH manager of the program: servers.json, ~/.ssh/config, TCP checks, the terminal, the
// keys of ~/.ssh, GitHub tests and ssh-keygen. Slow work (processes, the key folder, the config
// check) runs on the thread pool and comes back to the main thread.
class LiveSSHManager : public SSHManager {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<ProcessRunner> runner;
        Terminal* terminal = nullptr;
        std::shared_ptr<Clock> clock;
        QString sshProgram;        // absolute path of ssh
        QString sshKeygenProgram;  // absolute path of ssh-keygen
        QString storagePath;       // servers.json
        QString sshDirectory;      // ~/.ssh
        std::shared_ptr<TcpProbes> probes;  // null: the system's, made at the first check
        // Asks the installed ssh whether it refuses ~/.ssh/config; null: the reader decides.
        std::shared_ptr<SSHConfigCheck> configCheck;
        // Runs on the loading thread before servers.json is read; tests hold the load there.
        std::function<void()> loadGate;
        // The machine's: the program's data folder, the user's ~/.ssh, the system tools.
        static Services system(Terminal* terminal);
    };

    static constexpr int kProbeTimeoutMs = 2500;
    // Probes open at once; the others wait their turn showing "checking".
    static constexpr int kMaxProbes = 16;
    static constexpr int kCheckAllMs = 2800;
    // Answers arriving within one frame of the last published ones wait for the frame's end and
    // go out together in one change.
    static constexpr int kAnswerFrameMs = 16;
    static constexpr int kGitHubTimeoutMs = 30000;
    static constexpr int kKeygenTimeoutMs = 30000;
    static constexpr int kConfigCheckTimeoutMs = 10000;

    explicit LiveSSHManager(Services services, QObject* parent = nullptr);
    ~LiveSSHManager() override;

    QList<SSHServer> servers() const override { return m_servers; }
    QHash<QUuid, ServerHealthStatus> statuses() const override { return m_statuses; }
    bool isCheckingAll() const override { return m_isCheckingAll; }
    QList<SSHKeyInfo> keys() const override { return m_keys; }
    QHash<QString, GitHubKeyCheck> gitHubAuthStatuses() const override { return m_gitHub; }

    void addServer(const SSHServer& server) override;
    void updateServer(const SSHServer& server) override;
    void deleteServer(const QUuid& id) override;
    void syncFromSSHConfig() override;
    std::shared_ptr<SSHConfigAppend> appendToSSHConfigFile(
        const SSHServer& server, std::function<void(std::optional<QString> error)> done) override;

    void checkHealth(const SSHServer& server) override;
    void checkAllServers() override;
    // Both read ~/.ssh/config (with what it includes) on the thread pool first and give the same
    // words: a server from an alias of it is opened through the alias, with what the user changed
    // on top (`SSHConfigHosts`).
    void launchTerminal(const SSHServer& server) override;
    void sshCommandFor(const SSHServer& server, QObject* context, CommandDone done) override;

    void scanSSHKeys() override;
    void testGitHubConnection(const SSHKeyInfo& key) override;
    void generateNewEd25519Key(const QString& name, const QString& email,
                               std::function<void(SSHKeyGeneration)> done) override;

    // The servers of ~/.ssh/config; changes nothing.
    QList<SSHServer> parseSSHConfig() const;
    QString sshConfigPath() const;
    // Where an unreadable servers.json was moved at start; empty when that did not happen.
    const QString& unreadableAside() const { return m_unreadableAside; }
    // Why ~/.ssh/config was left unread by the last import (a fifo, device, folder, a file too
    // large, not UTF-8, UTF-16 or beginning with a byte-order mark), read only in part (a file its
    // Include lines name past the budget, Include lines nested deeper than ssh follows them, too
    // many pattern blocks) or read to no host (an included file that is no regular file or cannot
    // be opened, which ssh waits on or gives up at); none when it was read whole or is absent.
    struct ConfigProblem {
        enum class Kind {
            notRegular,
            tooLarge,
            byteOrderMark,
            utf16,
            unreadable,
            includeSkipped,
            includeBlocks,
            tooManyPatterns
        };
        Kind kind;
        QString error;  // the system's reason, for unreadable; the file not read, for includeSkipped and includeBlocks
    };
    // What the last reading found that ssh reads otherwise: the line for which ssh refuses the
    // whole file, the aliases left out for their "@" (which ssh reads as user@host), the lines
    // left unread for bytes that are not UTF-8, the hosts a Match block may give other values, the
    // hosts left out because ssh cannot use them.
    struct ConfigRemarks {
        std::optional<SSHConfigFile::Refusal> refusal;
        QStringList userAtHost;
        QList<qsizetype> notUtf8Lines;
        QStringList undecided;
        QStringList canonicalName;  // hosts ssh may look up under another name
        QList<SSHConfigHosts::UnusableHost> unusable;
    };
    std::optional<QString> configNotice() const override;
    // Also while the stored list loads: an import waits for it.
    bool isImporting() const override { return m_importing || !m_loaded; }
    // Until servers.json (or the first list from ~/.ssh/config) is in; saves wait for it.
    bool isLoading() const { return !m_loaded; }
    std::optional<QString> importNotice() const override;
    // Waits until servers.json holds every change made so far (the saves run on a thread of their own).
    void waitForSaves();
    std::optional<QString> storeNotice() const override;

    // Whole milliseconds of a connection time, at least 1.
    static int latencyMs(qint64 nanoseconds);
    // The file name a typed key name becomes: trimmed, spaces turned into "_".
    static QString cleanKeyName(const QString& name);

private:
    struct Probe {
        quint64 ticket = 0;
        qint64 deadlineMs = 0;  // on the clock
    };
    // What a probe needs of a server.
    struct Target {
        QUuid id;
        QString host;
        quint16 port = 0;
    };

    // Reads servers.json on the saving thread, seeding it from ~/.ssh/config when there is none.
    void loadServers();
    // The list seeded from ~/.ssh/config when none was stored, and the outcome of its save, made
    // on the saving thread before the list came back (none when there was nothing to save).
    struct Seeded {
        QList<SSHServer> servers;
        std::optional<ConfigProblem> problem;
        ConfigRemarks remarks;
        std::optional<std::optional<QString>> saveFailure;
    };
    void applyLoad(const SSHServerStore::Loaded& loaded, const std::optional<Seeded>& seeded);
    // Why ~/.ssh/config was left unread or read in part, worded now.
    QString configProblemText() const;
    // Removes candidate copies of ~/.ssh/config left by appends cut short (in the background).
    void removeStaleCandidates();
    // Reads ~/.ssh/config and the files it includes on the thread pool and hands what it gives its
    // aliases to `use` (none when it was not read whole).
    void withConfigHosts(std::function<void(const SSHConfigHosts&)> use);
    void saveServers();
    void tellSave(const std::optional<QString>& failure);
    TcpProbes& probes();
    // Cancels the server's probe or takes it out of the line.
    void endProbe(const QUuid& id);
    void answered(const QList<TcpProbes::Answer>& answers);
    void probeLimitPassed();
    // One timer for the open probes: it fires at the earliest of their limits.
    void armProbeLimit();
    // Publishes changed statuses at once, or at the end of the frame when the last went out
    // within it.
    void publishAnswers();
    // Marks the server as checking and puts it in line; false (and offline) for a port no probe can
    // use. The server has no probe open or waiting.
    bool queueProbe(const SSHServer& server);
    // Opens probes for waiting servers while fewer than kMaxProbes are open, in one start.
    void startWaitingProbes();
    // Books the probe of the target; the caller starts it.
    TcpProbes::Request bookProbe(const Target& target);
    void endCheckAllWhenDone();
    // Every status goes through here: the server is named in the next statusesChanged().
    void setStatus(const QUuid& id, const ServerHealthStatus& status);
    // changed(), after statusesChanged() for the statuses set since the last one.
    void announce();

    Services m_services;
    std::shared_ptr<SSHConfigCheckCache> m_configCheck;  // null without ssh
    // Every reading of ~/.ssh/config this manager starts; cancelled when it goes, so the program
    // never waits for a reading (or for ssh's verdict on it) to quit.
    std::shared_ptr<ConfigReadCancel> m_readCancel;
    std::optional<ConfigProblem> m_configProblem;
    ConfigRemarks m_configRemarks;
    SSHServerStore m_store;
    QList<SSHServer> m_servers;
    QList<SSHKeyInfo> m_keys;
    QHash<QUuid, ServerHealthStatus> m_statuses;
    QList<QUuid> m_statusesMoved;  // set since the last changed()
    QHash<QString, GitHubKeyCheck> m_gitHub;
    bool m_isCheckingAll = false;
    std::unique_ptr<Clock::Timer> m_checkAllReset;
    QHash<QUuid, Probe> m_probes;  // by server; hashed: ordering QUuids checks their variants at each step
    QHash<quint64, QUuid> m_probeTickets;
    bool m_probesReceiving = false;
    std::unique_ptr<Clock::Timer> m_probeLimit;
    qint64 m_probeLimitDue = 0;
    QList<Target> m_waiting;  // in the order they were asked for
    bool m_checkAllTimeUp = false;
    std::unique_ptr<Clock::Timer> m_answerFrame;
    qint64 m_answersPublishedMs = std::numeric_limits<qint64>::min() / 2;
    quint64 m_nextProbe = 0;
    quint64 m_keyScan = 0;
    QString m_unreadableAside;
    quint64 m_configRead = 0;
    bool m_importing = false;
    bool m_loaded = false;
    bool m_saveWhenLoaded = false;             // a change was made before the load ended
    bool m_importWhenLoaded = false;           // an import was asked for before the load ended
    std::optional<qsizetype> m_importedCount;  // new servers of the last import
    QStringList m_importDiffering;             // entries the last import found differing from the file
    QThreadPool m_saver;  // one thread: servers.json is written in the order of the changes
    std::optional<LocalizedText> m_loadNotice;
    std::optional<LocalizedText> m_saveNotice;
};
