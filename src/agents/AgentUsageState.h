#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentLogFileState.h"
#include "agents/AgentRateLimit.h"
#include "agents/AgentSessionIndex.h"
#include "agents/AgentTokens.h"
#include "agents/AgentUsageSnapshot.h"
#include "agents/AgentUsageRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <optional>
#include <utility>
#include <vector>

// What the agents' files said about usage: token records, limit windows and plans, the accounts'
// display data, the Antigravity conversations; and its read-out as a snapshot.
struct AgentUsageState {
    struct AccountMeta {
        AIAgentKind kind = AIAgentKind::Claude;
        QString name;
        std::optional<QString> detail;  // e.g. the signed-in e-mail address
        bool operator==(const AccountMeta&) const = default;
    };

    using Record = AgentUsageRecords::Entry;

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

    // The published snapshot and when the quiet turns must next be checked.
    struct Readout {
        AgentUsageSnapshot snapshot;
        std::optional<QDateTime> nextQuietCheck;
    };

    static constexpr qint64 kScanWindowSeconds = 691200;  // eight days
    static constexpr qint64 kWeekSeconds = 604800;
    static constexpr qint64 kIdleLimitSeconds = AgentSessionIndex::kIdleLimitSeconds;
    static constexpr qint64 kSessionShownSeconds = 3600;
    static constexpr qint64 kBlockSeconds = 18000;
    static constexpr qint64 kBlockLookBackSeconds = 36000;

    void clear();
    // The snapshot of the files' sessions and of everything recorded; drops records older than eight days.
    // `sessions` indexes the sessions of `files`; the cost follows the sessions shown, not the files.
    Readout readout(const QDateTime& now, const QTimeZone& zone, const QHash<QString, AgentLogFileState>& files,
                    const AgentSessionIndex& sessions);
    // The same over the records held, from their time index.
    static std::optional<AgentBlock> currentBlock(AgentUsageRecords& records, const QDateTime& now, const QTimeZone& zone);
    // Where a block opened by a record at `ms` starts: the clock hour around it in the zone.
    static qint64 blockStart(qint64 ms, const QTimeZone& zone);
    static std::optional<AgentBlock> currentBlock(const QList<QPair<QDateTime, qint64>>& pairs, const QDateTime& now,
                                                  const QTimeZone& zone);
    // The same over (milliseconds since 1970, tokens) pairs.
    static std::optional<AgentBlock> currentBlock(std::vector<std::pair<qint64, qint64>> records, const QDateTime& now,
                                                  const QTimeZone& zone);
    // Reads the account's Claude Code configuration file, at most every 10 s unless forced.
    void refreshClaudeQuota(const QString& accountID, const QDateTime& now, bool force);
    void setAccountDetail(const QString& accountID, const std::optional<QString>& detail);
    // Keeps the conversation and its place in `conversations`; every change goes through here.
    void setGeminiConversation(const QString& key, const GeminiConversation& conversation);
    // The account name a finished turn carries; absent when its agent has a single known account.
    std::optional<QString> displayName(const QString& accountID) const;

    QHash<QString, AccountMeta> accountMeta;
    AgentUsageRecords records;
    QHash<QString, QHash<QString, AgentRateLimit>> codexLimits;
    QHash<QString, QString> codexPlans;
    QHash<QString, QDateTime> claudeLimitResetAt;
    QHash<QString, GeminiConversation> geminiConversations;
    AgentSessionIndex conversations;  // the same by last change, the running ones apart
    QSet<QString> foundGemini;
    QHash<QString, ClaudeQuota> claudeQuotas;
    QHash<QString, GeminiQuota> geminiQuotas;
};
