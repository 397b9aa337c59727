#pragma once

#include "ssh/SSHManager.h"
#include "support/CallLog.h"

// A saved server with a fresh id.
inline SSHServer fakeSSHServer(const QString& name, bool pinned = false) {
    SSHServer s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.isPinnedToMenu = pinned;
    return s;
}

class FakeSSHManager : public SSHManager {
public:
    CallLog log{QStringLiteral("SSHManager")};

    QList<SSHServer> servers() const override { return m_servers; }
    QHash<QUuid, ServerHealthStatus> statuses() const override { return m_statuses; }
    void launchTerminal(const SSHServer& server) override {
        log.record(QStringLiteral("launchTerminal(%1)").arg(server.name));
    }

    void setServers(QList<SSHServer> servers) {
        m_servers = std::move(servers);
        emit changed();
    }
    void setStatuses(QHash<QUuid, ServerHealthStatus> statuses) {
        m_statuses = std::move(statuses);
        emit changed();
    }

private:
    QList<SSHServer> m_servers;
    QHash<QUuid, ServerHealthStatus> m_statuses;
};
