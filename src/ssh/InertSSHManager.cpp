/*
 * Callers get empty containers, and launchTerminal returns without emitting any signal.
 */
#include "ssh/InertSSHManager.h"

QList<SSHServer> InertSSHManager::servers() const { return {}; }
QHash<QUuid, ServerHealthStatus> InertSSHManager::statuses() const { return {}; }
void InertSSHManager::launchTerminal(const SSHServer& server) {}
