#pragma once

#include "agents/AgentRateLimit.h"
#include "core/Clock.h"
#include "platform/ProcessRunner.h"
#include "platform/Tools.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Asks Antigravity's local language servers how much of each model's quota is left. Servers come
// from the daemon's hub files in the data folders and from the user's running Antigravity
// processes; they are asked one after another over loopback until each folder has an answer.
class GeminiQuotaReader {
public:
    struct Server {
        int port = 0;
        std::optional<QString> token;  // only for servers named by a hub file
        QString geminiDir;
        bool operator==(const Server&) const = default;
    };

    struct Result {
        std::optional<QString> plan;
        QList<AgentRateLimit> limits;  // at most three, most used first
        std::optional<QString> email;
        std::optional<QString> name;
        bool operator==(const Result&) const = default;
    };

    struct Fetch {
        QHash<QString, Result> results;  // by data folder
        QStringList discovered;          // folders of running servers not asked for, sorted
    };

    struct HubEntry {
        qint32 pid = 0;
        int port = 0;
        std::optional<QString> token;
        QString geminiDir;
    };

    static constexpr int kRequestTimeoutMs = 3000;
    static constexpr const char* kPath = "/exa.language_server_pb.LanguageServerService/GetUserStatus";
    static constexpr int kLsofTimeoutMs = 10000;

    GeminiQuotaReader(std::shared_ptr<ProcessRunner> runner, Tools tools, QString home,
                      std::shared_ptr<Clock> clock);

    // Hub servers first, then process servers; the first answer per folder wins. Never fails.
    QFuture<Fetch> fetch(const QStringList& geminiDirs, const QDateTime& now);

    // Blocking parts, run on a worker thread by fetch().
    // The user's own Antigravity processes and their loopback listeners.
    QList<Server> processServers() const;
    // Hub files under the folders whose server could be confirmed: the pid is alive, the user's
    // own, and itself listens on the named port.
    QList<Server> hubServers(const QStringList& geminiDirs) const;
    // The hub files as written, unchecked.
    static QList<HubEntry> hubEntries(const QStringList& geminiDirs);
    // Listening TCP addresses ("127.0.0.1:42100", "*:80") of the pids with their pid, in lsof's
    // order, from its field output.
    QList<QPair<qint32, QString>> listeners(const QList<qint32>& pids) const;
    static QList<QPair<qint32, QString>> parseListeners(const QString& lsofOutput);
    // Loopback port of one listening address; absent for other addresses.
    static std::optional<int> loopbackPort(const QString& address);
    QStringList arguments(qint32 pid) const;

    // One request; absent on any failure. Sent only when, just before, the kernel shows that
    // 127.0.0.1:port reaches IPv4 listening sockets of the user alone (see ownsLoopbackPort).
    QFuture<std::optional<Result>> request(const Server& server, const QDateTime& now);
    // Whether a connection to 127.0.0.1:port reaches a listening socket of `uid` and no other
    // user's, by the kernel's IPv4 socket table (/proc/net/tcp): the listeners on 127.0.0.1 or on
    // the IPv4 wildcard. An IPv6 socket, even on the wildcard, never counts: when it does not take
    // IPv4 connections, another user may hold 127.0.0.1 on the same port.
    static bool ownsLoopbackPort(const QByteArray& tcpTable, int port, quint32 uid);
    static QByteArray requestBody();
    static std::optional<Result> parse(const QByteArray& body, const QDateTime& now);

private:
    void post(const Server& server, const QDateTime& now, std::shared_ptr<QPromise<std::optional<Result>>> promise) const;

    std::shared_ptr<ProcessRunner> m_runner;
    Tools m_tools;
    QString m_home;
    std::shared_ptr<Clock> m_clock;
};
