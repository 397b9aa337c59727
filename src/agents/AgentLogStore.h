#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentAccount.h"
#include "agents/AgentFinishedTurn.h"
#include "agents/AgentRateLimit.h"
#include "agents/AgentTokens.h"
#include "agents/AgentUsageSnapshot.h"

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
#include <optional>
#include <string_view>

namespace simdjson::dom {
class parser;
class object;
}  // namespace simdjson::dom

// Everything the agent engine has read from the agents' own files: per log file how far it was
// read and the turn running in it, the token records, limit windows and plans, and the accounts'
// display data. Not thread-safe: one executor thread owns it (AgentLogStoreExecutor) and runs its
// operations one at a time. Other programs' files are only ever opened for reading.
class AgentLogStore {
public:
    struct AccountMeta {
        AIAgentKind kind = AIAgentKind::Claude;
        QString name;
        std::optional<QString> detail;  // e.g. the signed-in e-mail address
        bool operator==(const AccountMeta&) const = default;
    };

    // The turn state of one log file.
    struct Session {
        QString project;
        std::optional<QString> model;
        QDateTime lastActivity = distantPast();
        std::optional<QDateTime> turnStartedAt;
        bool isWorking = false;
        std::optional<QDateTime> finishDeadline;
        qint64 turnTokens = 0;
        bool notifiable = false;  // seen running live, so its end may be announced
        bool operator==(const Session&) const = default;
    };

    // Which file a path named when it was last read; another identity means another file.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    // The read state of one JSONL log file.
    struct FileState {
        AIAgentKind kind = AIAgentKind::Claude;
        QString accountID;
        quint64 offset = 0;          // bytes consumed, including those held in `partial`
        QByteArray partial;          // the start of a line whose newline has not arrived
        bool discardingLine = false;  // the pending line grew past the cap: drop it up to its newline
        Session session;
        std::optional<AgentTokens> codexTotal;  // last cumulative Codex totals of this file
        std::optional<FileIdentity> identity;
        QByteArray head;  // the file's first bytes: a file rewritten in place no longer starts with them
    };

    struct Record {
        QDateTime date;
        AIAgentKind kind = AIAgentKind::Claude;
        QString accountID;
        AgentTokens tokens;
        QString sourcePath;  // Codex records: the file they came from
        bool operator==(const Record&) const = default;
    };

    struct ClaudeQuota {
        QString configPath;
        QList<AgentRateLimit> limits;  // five-hour, then seven-day
        std::optional<QDateTime> updatedAt;
        std::optional<QDateTime> fileDate;
        std::optional<QDateTime> checkedAt;
    };

    struct GeminiConversation {
        QString accountID;
        QString project;
        bool isWorking = false;
        QDateTime lastModified;
        std::optional<QDateTime> lastUserInput;
        bool notifiable = false;
        bool operator==(const GeminiConversation&) const = default;
    };

    struct GeminiQuota {
        std::optional<QString> plan;
        QList<AgentRateLimit> limits;
        std::optional<QString> email;
        std::optional<QString> name;
    };

    // The classified form of one log entry as it affects a file's turn.
    struct Entry {
        enum class Type { Reply, TurnEnded, NewPrompt, ToolResult, Interrupted, Ignored };
        Type type = Type::Ignored;
        bool endsTurn = false;            // Reply
        std::optional<double> duration;   // TurnEnded, seconds
        bool operator==(const Entry&) const = default;
    };

    struct UsageState {
        AgentUsageSnapshot snapshot;
        std::optional<QDateTime> nextQuietCheck;
    };

    static constexpr qint64 kChunkSize = 4 * 1024 * 1024;
    static constexpr qint64 kScanWindowSeconds = 691200;  // eight days
    static constexpr qint64 kLiveWindowSeconds = 600;
    static constexpr qint64 kWeekSeconds = 604800;
    static constexpr qint64 kIdleLimitSeconds = 1800;
    static constexpr qint64 kSessionShownSeconds = 3600;
    static constexpr qint64 kBlockSeconds = 18000;
    static constexpr qint64 kBlockLookBackSeconds = 36000;
    // A line still without its newline past this size is dropped, so one broken file cannot
    // exhaust memory.
    static constexpr qint64 kMaxLineBytes = 32 * 1024 * 1024;
    static constexpr qint64 kHeadBytes = 256;

    // Without a path: $CLAUDE_CONFIG_DIR/.claude.json, else ~/.claude.json.
    explicit AgentLogStore(std::optional<QString> claudeConfigPath = std::nullopt);
    ~AgentLogStore();
    AgentLogStore(const AgentLogStore&) = delete;
    AgentLogStore& operator=(const AgentLogStore&) = delete;

    // The zone of "today" and of the block's clock hours: the system's current one unless set.
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }
    QTimeZone timeZone() const { return m_zone.value_or(QTimeZone::systemTimeZone()); }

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
    void refreshClaudeQuota(const QString& accountID, const QDateTime& now, bool force);

    // Written by the monitor and by the Antigravity readers.
    void setGeminiQuota(const QString& accountID, const GeminiQuota& quota) { m_geminiQuotas.insert(accountID, quota); }
    void setAccountDetail(const QString& accountID, const std::optional<QString>& detail);
    void setGeminiConversation(const QString& key, const GeminiConversation& c) { m_geminiConversations.insert(key, c); }
    void markGeminiFound(const QString& accountID) { m_foundGemini.insert(accountID); }

    // Reads the root's Antigravity conversation database (read-only, 250 ms busy timeout); the
    // conversations that stopped working give turns, on live reads only.
    QList<AgentFinishedTurn> refreshGemini(const QString& rootPath, const QString& accountID, bool live,
                                           const QDateTime& now);
    // "2025-11-20 14:03:07.123456+00:00" or "2025-11-20 14:03:07+01:00"; nothing without a zone.
    static std::optional<QDateTime> sqliteDate(const QString& text);
    // The first file URI's folder name in a list text such as ["file:///home/me/api"].
    static QString projectName(const QString& workspaceURIs);
    const QHash<QString, GeminiConversation>& geminiConversations() const { return m_geminiConversations; }
    const QSet<QString>& foundGemini() const { return m_foundGemini; }

    std::optional<AgentLogRoot> root(const QString& path) const;
    // Reads the file from its stored offset; `tracksState` false parses only usage-marked lines.
    QList<AgentFinishedTurn> read(const QString& path, AIAgentKind kind, const QString& accountID, bool live,
                                  bool tracksState, const QDateTime& now);
    // Hands one complete line (without its newline) to the handler of the file's kind.
    std::optional<AgentFinishedTurn> handleLine(QByteArrayView line, FileState& state, bool live, const QDateTime& now);
    // The account name a finished turn carries; absent when its agent has a single known account.
    std::optional<QString> displayName(const QString& accountID) const;

    // RFC 3339 date-time with a zone; a text without a zone or with an invalid field gives nothing.
    static std::optional<QDateTime> parseDate(std::string_view text);
    static Entry classifyClaudeUserText(std::string_view text);
    static std::optional<AgentBlock> currentBlock(const QList<QPair<QDateTime, qint64>>& pairs, const QDateTime& now,
                                                  const QTimeZone& zone);
    static QDateTime distantPast();
    static FileState freshFileState(AIAgentKind kind, const QString& accountID);

    const QList<AgentLogRoot>& roots() const { return m_roots; }
    const QHash<QString, AccountMeta>& accountMeta() const { return m_accountMeta; }
    const QHash<QString, FileState>& files() const { return m_files; }
    const QHash<QString, Record>& claudeRecords() const { return m_claudeRecords; }
    const QList<Record>& codexRecords() const { return m_codexRecords; }
    const QHash<QString, QHash<QString, AgentRateLimit>>& codexLimits() const { return m_codexLimits; }
    const QHash<QString, QString>& codexPlans() const { return m_codexPlans; }
    const QHash<QString, QDateTime>& claudeLimitResetAt() const { return m_claudeLimitResetAt; }
    const QHash<QString, ClaudeQuota>& claudeQuotas() const { return m_claudeQuotas; }
    QString defaultClaudeConfigPath() const { return m_defaultClaudeConfigPath; }

private:
    std::optional<AgentFinishedTurn> apply(const Entry& entry, FileState& state, const QDateTime& t, bool live);
    std::optional<AgentFinishedTurn> handleClaude(const simdjson::dom::object& line, FileState& state, bool live,
                                                  const QDateTime& now);
    std::optional<AgentFinishedTurn> handleCodex(const simdjson::dom::object& line, FileState& state, bool live,
                                                 const QDateTime& now, const QString& path);
    void recordCodexTokens(const simdjson::dom::object& payload, const QDateTime& t, FileState& state,
                           const QString& path);
    void consumeBuffer(const char* data, qsizetype size, FileState& state, const QString& path, bool live,
                       bool tracksState, const QDateTime& now, QList<AgentFinishedTurn>& turns);
    std::optional<AgentFinishedTurn> handleParsedLine(const char* data, size_t size, FileState& state,
                                                      const QString& path, bool live, const QDateTime& now);
    void forgetRecordsOf(const QString& path);
    AgentFinishedTurn finishedTurn(const FileState& state, const QDateTime& startedAt, const QDateTime& finishedAt,
                                   double duration) const;

    QList<AgentLogRoot> m_roots;
    QHash<QString, AccountMeta> m_accountMeta;
    QHash<QString, FileState> m_files;
    QHash<QString, Record> m_claudeRecords;
    QList<Record> m_codexRecords;
    QHash<QString, QHash<QString, AgentRateLimit>> m_codexLimits;
    QHash<QString, QString> m_codexPlans;
    QHash<QString, QDateTime> m_claudeLimitResetAt;
    QHash<QString, GeminiConversation> m_geminiConversations;
    QSet<QString> m_foundGemini;
    QString m_defaultClaudeConfigPath;
    QHash<QString, ClaudeQuota> m_claudeQuotas;
    QHash<QString, GeminiQuota> m_geminiQuotas;
    std::optional<QTimeZone> m_zone;
    std::unique_ptr<simdjson::dom::parser> m_parser;
};
