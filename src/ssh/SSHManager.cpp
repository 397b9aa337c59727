#include "ssh/SSHManager.h"

QList<SSHServer> SSHManager::pinnedServers() const {
    QList<SSHServer> pinned;
    for (const SSHServer& server : servers())
        if (server.isPinnedToMenu) pinned << server;
    return pinned;
}
