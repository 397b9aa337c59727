#pragma once

#include "support/TestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// A window manager started by the test to replace the running one (`mutter --x11 --replace`,
// `openbox --replace`), on a session bus of its own with its GSettings in memory, as the test
// runner starts the GNOME managers. Ended with the test.
class ReplacingManager {
public:
    ~ReplacingManager() {
        for (QProcess* p : {&m_manager, &m_bus}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(scaledWaitMs(5000))) p->kill();
            p->waitForFinished(scaledWaitMs(5000));
        }
    }
    bool start(const QString& program, const QStringList& arguments) {
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                                    "--address=unix:path=" + m_dir.filePath("bus")});
        QByteArray address;
        while (!address.contains('\n') && m_bus.waitForReadyRead(scaledWaitMs(10000)))
            address += m_bus.readAllStandardOutput();
        if (!address.contains('\n')) return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
        env.insert("GSETTINGS_BACKEND", "memory");
        env.insert("NO_AT_BRIDGE", "1");
        m_manager.setProcessEnvironment(env);
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(program, arguments);
        return m_manager.waitForStarted(scaledWaitMs(10000));
    }
    bool running() const { return m_manager.state() == QProcess::Running; }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_manager;
};
