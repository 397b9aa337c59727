#pragma once

// Real development servers for end-to-end tests: a tiny HTTP server and the kernel's view of
// who listens on a port.
#include "support/FreePort.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

// Listens on $PORT with a name the scan counts as a development runtime ("node" is perl).
inline const char* const kServer = R"(use strict; use IO::Socket::IP;
my $s = IO::Socket::IP->new(LocalHost => '127.0.0.1', LocalPort => $ENV{PORT}, Listen => 5, ReuseAddr => 1)
  or die "listen: $!";
while (my $c = $s->accept) { print $c "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"; close $c; }
)";

// The pid listening on the port by the kernel's socket table (ss -ltnp); 0 when the port is free.
inline qint32 ssListener(int port) {
    QProcess ss;
    ss.start("/usr/bin/ss", {"-ltnpH"});
    ss.waitForFinished(scaledWaitMs(5000));
    const QRegularExpression line(QString(":%1\\s.*pid=(\\d+)").arg(port));
    const QRegularExpression bare(QString(":%1\\s").arg(port));
    for (const QString& l : QString::fromUtf8(ss.readAllStandardOutput()).split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch()) return m.captured(1).toInt();
        if (bare.match(l).hasMatch()) return -1;
    }
    return 0;
}

inline bool writeFile(const QString& path, const char* text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) > 0;
}

