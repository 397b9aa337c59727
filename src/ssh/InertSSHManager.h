#pragma once

#include "ssh/SSHManager.h"

// Inert stand-in: lists no server and opens nothing until SSH servers are built.
class InertSSHManager : public SSHManager {
public:
    using SSHManager::SSHManager;
    QList<SSHServer> servers() const override;
    QHash<QUuid, ServerHealthStatus> statuses() const override;
    void launchTerminal(const SSHServer& server) override;
};
