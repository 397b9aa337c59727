#pragma once

#include "agents/AIAgentKind.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// An account folder the user added (absolute, symbolic links resolved).
struct AgentAccountConfig {
    AIAgentKind kind = AIAgentKind::Claude;
    QString path;

    QJsonObject toJson() const;
    // Both keys required; an unknown kind fails.
    static std::optional<AgentAccountConfig> fromJson(const QJsonValue& value);

    bool operator==(const AgentAccountConfig&) const = default;
};

inline size_t qHash(const AgentAccountConfig& c, size_t seed = 0) noexcept {
    return qHashMulti(seed, c.kind, c.path);
}

// One discovered account of an agent.
struct AgentAccount {
    QString id;  // "claude:default", ... or built from the kind and the folder
    AIAgentKind kind = AIAgentKind::Claude;
    QString basePath;
    bool isDefault = false;
    bool isUserAdded = false;
    QStringList logRoots;  // folders the watcher follows and the store reads
    std::optional<QString> claudeConfigPath;  // Claude Code accounts only
    QString defaultName;

    bool operator==(const AgentAccount&) const = default;
};

// One watched log folder.
struct AgentLogRoot {
    AIAgentKind kind = AIAgentKind::Claude;
    QString path;
    QString accountID;

    bool operator==(const AgentLogRoot&) const = default;
};
