#include "ssh/SSHManager.h"

#include "core/LaunchFailureText.h"
#include "core/Localization.h"

QList<SSHServer> SSHManager::pinnedServers() const {
    QList<SSHServer> pinned;
    for (const SSHServer& server : servers())
        if (server.isPinnedToMenu) pinned << server;
    return pinned;
}

std::optional<SSHServer> SSHManager::server(const QUuid& id) const {
    for (const SSHServer& server : servers())
        if (server.id == id) return server;
    return std::nullopt;
}

QString SSHManager::terminalFailureText(const QString& serverName, const LaunchFailure& failure) {
    return locDirect("Nie udało się połączyć z %1: %2", "Could not connect to %1: %2")
        .arg(serverName, launchFailureText(failure));
}
