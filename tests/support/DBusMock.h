#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One python3-dbusmock template (upower, logind, notification_daemon, ...) running as its own
// process on the session bus or the stand-in system bus, stopped when this goes away. call()
// runs gdbus against it, with arguments in GVariant text ("<true>", "[<true>]").
class DBusMock {
public:
    DBusMock(const QString& templateName, bool systemBus, const QString& parametersJson = QString());
    ~DBusMock();
    DBusMock(const DBusMock&) = delete;
    DBusMock& operator=(const DBusMock&) = delete;

    // True once the template's name is on the bus.
    bool isRunning() const { return m_running; }
    // The gdbus reply text; empty and a test failure when the call fails.
    QString call(const QString& service, const QString& path, const QString& method,
                 const QStringList& arguments = {}) const;
    // Everything the mock logged of the calls made to it (dbusmock's -l log).
    QString log() const;
    // The mock's process, to stall it (SIGSTOP) and let it go on.
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_systemBus;
    QString m_logFile;
    bool m_running = false;
};
