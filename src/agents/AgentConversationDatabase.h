#pragma once

#include "agents/AgentFinishedTurn.h"
#include "agents/AgentUsageState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The Antigravity conversation database: one summary row per conversation, read-only.
class AgentConversationDatabase {
public:
    // Reads the root's database (read-only, 250 ms busy timeout) into the usage state's
    // conversations; the conversations that stopped working give turns, on live reads only.
    static QList<AgentFinishedTurn> read(const QString& rootPath, const QString& accountID, bool live,
                                         const QDateTime& now, AgentUsageState& usage);
    // "2025-11-20 14:03:07.123456+00:00" or "2025-11-20 14:03:07+01:00"; nothing without a zone.
    static std::optional<QDateTime> sqliteDate(const QString& text);
    // The first file URI's folder name in a list text such as ["file:///home/me/api"].
    static QString projectName(const QString& workspaceURIs);
};
