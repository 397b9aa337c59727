/*
 * Finds who is working by scanning the session list from the front, where an account's first
 * working session wins.
 */
#include "agents/AgentUsageSnapshot.h"

bool AgentUsageSnapshot::isWorking(const QString& accountID) const {
    return workingProject(accountID).has_value();
}

std::optional<QString> AgentUsageSnapshot::workingProject(const QString& accountID) const {
    for (const auto& s : sessions)
        if (s.accountID == accountID && s.isWorking) return s.project;
    return std::nullopt;
}
