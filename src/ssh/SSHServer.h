#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

// One saved SSH server. Equality compares every field; lists identify entries by `id`.
struct SSHServer {
    QUuid id;
    QString name;
    QString host;
    QString user;
    qint64 port = 22;
    QString identityFile;  // may be empty or begin with "~", stored unexpanded
    QString environment;
    QString notes;
    bool isPinnedToMenu = false;

    SSHServer() = default;
    // An empty user becomes "root" and a port below 1 becomes 22; nothing else is checked.
    SSHServer(QUuid id, QString name, QString host, QString user, qint64 port, QString identityFile,
              QString environment, QString notes, bool isPinnedToMenu);

    bool operator==(const SSHServer&) const = default;
};
