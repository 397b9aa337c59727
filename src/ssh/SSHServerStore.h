#pragma once

#include "ssh/SSHServer.h"

#include <QList>
#include <QString>
#include <optional>

// servers.json: a JSON array of servers, rewritten whole and atomically, private to the user.
class SSHServerStore {
public:
    explicit SSHServerStore(QString path) : m_path(std::move(path)) {}

    enum class State { missing, loaded, unreadable };
    struct Loaded {
        State state = State::missing;
        QList<SSHServer> servers;
        QString asidePath;  // where an unreadable file was moved; empty otherwise
    };
    // An unreadable or undecodable file is moved aside (servers.json.unreadable, then .1, .2, ...)
    // before anything can replace it.
    Loaded load();
    bool save(const QList<SSHServer>& servers);

    const QString& path() const { return m_path; }

private:
    QString moveAside();

    QString m_path;
    bool m_blocked = false;
};
