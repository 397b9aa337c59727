#pragma once

#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTcpServer>

// A loopback port free now, below the kernel's ephemeral range: a port the kernel handed out
// would be handed out again as the local end of any outgoing connection (another test's, a
// benchmark's) in the time before the server binds it. A free port is taken at random, so tests
// running side by side seldom pick the same one.
inline int freePort() {
    int ephemeralLow = 32768;
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly))
        ephemeralLow = QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toInt();
    for (int attempt = 0; ephemeralLow > 11000 && attempt < 200; ++attempt) {
        const auto port = quint16(10000 + QRandomGenerator::global()->bounded(ephemeralLow - 10000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port)) return port;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
