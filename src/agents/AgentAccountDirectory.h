#pragma once

#include "agents/AIAgentConfiguration.h"
#include "agents/AgentAccount.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Finds the agents' account folders on this machine. Keeps no state: every call looks at the
// file system afresh. Only reads.
namespace AgentAccountDirectory {

// Where the defaults live; read from the process when not given.
struct Environment {
    QString home;
    std::optional<QString> claudeConfigDir;  // CLAUDE_CONFIG_DIR
    std::optional<QString> codexHome;        // CODEX_HOME

    static Environment current();
};

// Default accounts, home-folder variants, discovered Antigravity folders, then the user's own,
// each folder considered once. Without includeHidden, switched-off kinds and hidden ids are left out.
QList<AgentAccount> accounts(const AIAgentConfiguration& configuration, const QStringList& discoveredGeminiDirs,
                             bool includeHidden, const Environment& environment = Environment::current());

// Whether a folder the user picked looks like a data folder of that agent.
bool isValidFolder(const QString& path, AIAgentKind kind);

// Absolute with symbolic links resolved; a path that does not exist is only made absolute and clean.
QString resolvedPath(const QString& path);

}  // namespace AgentAccountDirectory
