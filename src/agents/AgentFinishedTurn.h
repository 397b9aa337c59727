#pragma once

#include "agents/AIAgentKind.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One agent turn that ended while the program watched it; announced to the user.
struct AgentFinishedTurn {
    AIAgentKind kind = AIAgentKind::Claude;
    QString project;  // may be empty
    QDateTime startedAt;
    QDateTime finishedAt;
    double duration = 0;  // seconds
    qint64 tokens = 0;    // 0 or less is left out of an announcement
    // Only when the agent has more than one known account.
    std::optional<QString> accountName;

    bool operator==(const AgentFinishedTurn&) const = default;
};
