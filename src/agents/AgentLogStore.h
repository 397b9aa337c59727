#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentAccount.h"
#include "agents/AgentFinishedTurn.h"
#include "agents/AgentLogEntry.h"
#include "agents/AgentLogFileState.h"
#include "agents/AgentRateLimit.h"
#include "agents/AgentSessionIndex.h"
#include "agents/AgentTokens.h"
#include "agents/AgentUsageSnapshot.h"
#include "agents/AgentUsageState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <memory>
#include <map>
#include <optional>
#include <string_view>

namespace simdjson::dom {
class parser;
}  // namespace simdjson::dom

// Everything the agent engine has read from the agents' own files: per log file how far it was
// read and the turn running in it (AgentLogFileState), and the usage it recorded (AgentUsageState).
// Not thread-safe: one executor thread owns it (AgentLogStoreExecutor) and runs its
// operations one at a time. Other programs' files are only ever opened for reading.
class AgentLogStore {
public:
    using Session = AgentLogFileState::Session;
    using FileState = AgentLogFileState;
    using ClaudeQuota = AgentUsageState::ClaudeQuota;
    using GeminiConversation = AgentUsageState::GeminiConversation;
    using GeminiQuota = AgentUsageState::GeminiQuota;
    using UsageState = AgentUsageState::Readout;

    static constexpr qint64 kChunkSize = 4 * 1024 * 1024;
    static constexpr qint64 kScanWindowSeconds = AgentUsageState::kScanWindowSeconds;
    static constexpr qint64 kIdleLimitSeconds = AgentUsageState::kIdleLimitSeconds;
    // A line still without its newline past this size is dropped, so one broken file cannot
    // exhaust memory.
    static constexpr qint64 kMaxLineBytes = 32 * 1024 * 1024;

    // Without a path: $CLAUDE_CONFIG_DIR/.claude.json, else ~/.claude.json.
    explicit AgentLogStore(std::optional<QString> claudeConfigPath = std::nullopt);
    ~AgentLogStore();
    AgentLogStore(const AgentLogStore&) = delete;
    AgentLogStore& operator=(const AgentLogStore&) = delete;

    // The zone of "today" and of the block's clock hours: the system's current one unless set.
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    void reset();
    // Rebuilds everything from the logs of the last eight days.
    void scanInitial(const QList<AgentLogRoot>& roots, const QList<AgentAccount>& accounts, const QDateTime& now);
    // Reads the changed files the watcher reported; returns the turns that finished.
    QList<AgentFinishedTurn> ingest(const QStringList& paths, const QDateTime& now);
    // The published snapshot and the next quiet check time; drops records older than eight days.
    UsageState state(const QDateTime& now);
    // Ends turns whose finish deadline passed and stops those silent for too long.
    QList<AgentFinishedTurn> resolveQuiet(const QDateTime& now);
    // Reads the account's Claude Code configuration file, at most every 10 s unless forced.
    void refreshClaudeQuota(const QString& accountID, const QDateTime& now, bool force) {
        m_usage.refreshClaudeQuota(accountID, now, force);
    }

    // Written by the monitor and by the Antigravity readers.
    void setGeminiQuota(const QString& accountID, const GeminiQuota& quota) { m_usage.geminiQuotas.insert(accountID, quota); }
    void setAccountDetail(const QString& accountID, const std::optional<QString>& detail) {
        m_usage.setAccountDetail(accountID, detail);
    }
    void setGeminiConversation(const QString& key, const GeminiConversation& c) {
        m_usage.setGeminiConversation(key, c);
    }
    void markGeminiFound(const QString& accountID) { m_usage.foundGemini.insert(accountID); }

    // Reads the root's Antigravity conversation database (AgentConversationDatabase).
    QList<AgentFinishedTurn> refreshGemini(const QString& rootPath, const QString& accountID, bool live,
                                           const QDateTime& now);

    std::optional<AgentLogRoot> root(const QString& path) const;
    // Reads the file from its stored offset; `tracksState` false parses only usage-marked lines.
    QList<AgentFinishedTurn> read(const QString& path, AIAgentKind kind, const QString& accountID, bool live,
                                  bool tracksState, const QDateTime& now);
    // Hands one complete line (without its newline) to the handler of the file's kind.
    std::optional<AgentFinishedTurn> handleLine(QByteArrayView line, FileState& state, bool live, const QDateTime& now);
    static FileState freshFileState(AIAgentKind kind, const QString& accountID);

    const QHash<QString, FileState>& files() const { return m_files; }
    const AgentSessionIndex& sessions() const { return m_sessions; }
    // What the logs recorded: records, limits, plans, quotas, accounts.
    const AgentUsageState& usage() const { return m_usage; }

private:
    // Keeps the file's state and the session index in step.
    void storeFile(const QString& path, const FileState& state);
    using AccountMeta = AgentUsageState::AccountMeta;
    using FileIdentity = AgentLogFileState::Identity;
    using Entry = AgentLogEntry;
    static constexpr qint64 kLiveWindowSeconds = 600;
    static constexpr qint64 kHeadBytes = 256;

    QTimeZone timeZone() const { return m_zone.value_or(QTimeZone::systemTimeZone()); }
    std::optional<AgentFinishedTurn> apply(const Entry& entry, FileState& state, const QDateTime& t, bool live);
    void consumeBuffer(const char* data, qsizetype size, FileState& state, const QString& path, bool live,
                       bool tracksState, const QDateTime& now, QList<AgentFinishedTurn>& turns);
    std::optional<AgentFinishedTurn> handleParsedLine(const char* data, size_t size, FileState& state,
                                                      const QString& path, bool live, const QDateTime& now);
    // The turn to announce, unless this one of this file was announced before.
    std::optional<AgentFinishedTurn> finishedTurn(const FileState& state, const QDateTime& startedAt,
                                                  const QDateTime& finishedAt, double duration);

    QList<AgentLogRoot> m_roots;
    QHash<QString, FileState> m_files;
    AgentSessionIndex m_sessions;
    AgentUsageState m_usage;
    QString m_defaultClaudeConfigPath;
    std::optional<QTimeZone> m_zone;
    // Logs the initial scan left alone as older than its window: their first read takes in what
    // they hold without announcing it.
    QSet<QString> m_skipped;
    // The turns announced, by file and start, so that no reading announces one twice.
    QHash<QPair<quint32, qint64>, qint64> m_announced;
    std::multimap<qint64, QPair<quint32, qint64>> m_announcedByTime;  // the same by when they finished
    std::unique_ptr<simdjson::dom::parser> m_parser;
};
