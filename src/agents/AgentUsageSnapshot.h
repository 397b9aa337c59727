#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentRateLimit.h"
#include "agents/AgentTokens.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The current five-hour usage block of Claude Code; end is always start + 5 h.
struct AgentBlock {
    QDateTime start;
    QDateTime end;
    qint64 tokens = 0;

    bool operator==(const AgentBlock&) const = default;
};

// One agent session as the user sees it.
struct AgentSession {
    QString id;  // the log file's path for Claude Code and Codex
    AIAgentKind kind = AIAgentKind::Claude;
    QString accountID;
    QString project;
    std::optional<QString> model;
    bool isWorking = false;
    std::optional<QDateTime> turnStartedAt;
    QDateTime lastActivity;

    bool operator==(const AgentSession&) const = default;
};

// The usage of one account as the views show it.
struct AgentAccountUsage {
    QString id;
    AIAgentKind kind = AIAgentKind::Claude;
    QString name;
    std::optional<QString> detail;  // e.g. the signed-in e-mail address
    AgentTokens today;
    AgentTokens week;  // the last 604800 s
    QList<AgentRateLimit> limits;
    std::optional<QString> plan;
    std::optional<QDateTime> limitResetAt;
    int conversationsToday = 0;

    bool operator==(const AgentAccountUsage&) const = default;
};

// Everything the monitor publishes about usage. A default value is the empty snapshot.
struct AgentUsageSnapshot {
    QHash<AIAgentKind, AgentTokens> today;
    QHash<AIAgentKind, AgentTokens> week;
    std::optional<AgentBlock> claudeBlock;
    std::optional<QDateTime> claudeLimitResetAt;
    QList<AgentRateLimit> codexLimits;
    std::optional<QString> codexPlan;
    QList<AgentRateLimit> claudeLimits;
    std::optional<QDateTime> claudeQuotaUpdatedAt;
    QList<AgentRateLimit> geminiLimits;
    std::optional<QString> geminiPlan;
    int geminiConversationsToday = 0;
    QList<AgentSession> sessions;
    QSet<AIAgentKind> foundLogs;
    QList<AgentAccountUsage> accounts;  // display order

    bool isWorking(const QString& accountID) const;
    // The project of the first working session of the account, in list order.
    std::optional<QString> workingProject(const QString& accountID) const;

    bool operator==(const AgentUsageSnapshot&) const = default;
};
