#pragma once

#include <QString>

// One listening socket of one process as lsof lists it: COMMAND, PID, USER, TYPE and the port
// of NAME.
struct ListeningLine {
    QString command;
    qint32 pid = 0;
    QString user;
    QString type;  // "IPv4" or "IPv6"
    int port = 0;
    bool operator==(const ListeningLine&) const = default;
};
