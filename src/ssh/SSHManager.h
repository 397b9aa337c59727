#pragma once

#include "ssh/SSHServer.h"
#include "ssh/ServerHealthStatus.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

// The user's SSH servers, their reachability and keys.
class SSHManager : public QObject {
    Q_OBJECT
public:
    explicit SSHManager(QObject* parent = nullptr) : QObject(parent) {}

    // The saved servers in the user's order.
    virtual QList<SSHServer> servers() const = 0;
    // Last check of each server by id; a server never checked has no entry.
    virtual QHash<QUuid, ServerHealthStatus> statuses() const = 0;

    // Opens the server's ssh command in a terminal; errors are ignored.
    virtual void launchTerminal(const SSHServer& server) = 0;

    // The servers pinned to the menu, in list order.
    QList<SSHServer> pinnedServers() const;

signals:
    void changed();
};
