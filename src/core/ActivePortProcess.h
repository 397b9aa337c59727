#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// One process listening on a TCP port, as the port scan finds it.
struct ActivePortProcess {
    qint32 pid = 0;
    QString command;      // short command name
    QString fullCommand;  // whole command line
    int port = 0;
    QString user;
    QString ipType;       // "IPv4" or "IPv6"
    std::optional<QString> cwd;

    ActivePortProcess() = default;
    // An empty fullCommand is replaced by command.
    ActivePortProcess(qint32 pid, QString command, QString fullCommand, int port, QString user,
                      QString ipType, std::optional<QString> cwd = std::nullopt);

    QString id() const;            // "<pid>-<port>"
    QUrl localhostURL() const;     // http://localhost:<port>
    QString directoryName() const; // last folder of cwd (without the kernel's deleted mark), else command
    // The kernel shows a working folder that was removed with " (deleted)" after its path.
    bool cwdDeleted() const;

    bool operator==(const ActivePortProcess&) const = default;
};
