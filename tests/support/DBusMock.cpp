/*
 * Runs one python3-dbusmock template as a child process and talks to it over the chosen bus. The
 * constructor starts the process and blocks until the template's bus name is registered or the
 * wait runs out, and the destructor ends the process and removes its log. In between, call()
 * spawns gdbus on the same bus, while log() rereads the file the mock writes.
 */
#include "support/DBusMock.h"

#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
// An unlisted template is taken to be its own bus name; where the two differ it needs a row here,
// or the constructor waits out its whole timeout.
QString serviceOf(const QString& templateName) {
    if (templateName == "upower") return "org.freedesktop.UPower";
    if (templateName == "logind") return "org.freedesktop.login1";
    if (templateName == "notification_daemon") return "org.freedesktop.Notifications";
    if (templateName == "power_profiles_daemon") return "net.hadess.PowerProfiles";
    if (templateName == "polkitd") return "org.freedesktop.PolicyKit1";
    return templateName;
}
}  // namespace

DBusMock::DBusMock(const QString& templateName, bool systemBus, const QString& parametersJson)
    : m_systemBus(systemBus) {
    // The random part keeps mocks running at the same time from sharing a log.
    m_logFile = QDir::tempPath() + "/dbusmock-" + QUuid::createUuid().toString(QUuid::Id128) + ".log";
    QStringList args{"-m", "dbusmock"};
    if (systemBus) args << "--system";
    args << "--template" << templateName << "-l" << m_logFile;
    if (!parametersJson.isEmpty()) args << "-p" << parametersJson;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's python3-dbusmock lives with the system's own interpreter.
    m_process.start("/usr/bin/python3", args);
    const QString service = serviceOf(templateName);
    QDBusConnection bus = systemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    // isConnected() is tested first because interface() is null on an unconnected bus. A timeout
    // only leaves isRunning() false.
    m_running = waitUntil(
        [&] { return bus.isConnected() && bus.interface()->isServiceRegistered(service).value(); }, 15000);
}

DBusMock::~DBusMock() {
    m_process.terminate();
    if (!m_process.waitForFinished(scaledWaitMs(3000))) m_process.kill();
    // Also waits after kill(), so the process has ended before its log is removed.
    m_process.waitForFinished(scaledWaitMs(3000));
    QFile::remove(m_logFile);
}

QString DBusMock::call(const QString& service, const QString& path, const QString& method,
                       const QStringList& arguments) const {
    QProcess gdbus;
    QStringList args{"call", m_systemBus ? "--system" : "--session", "-d", service, "-o", path, "-m", method};
    args << arguments;
    gdbus.start("/usr/bin/gdbus", args);
    const bool done = gdbus.waitForFinished(scaledWaitMs(10000));
    const QString out = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    if (!done || gdbus.exitCode() != 0) {
        ADD_FAILURE() << "gdbus " << args.join(' ').toStdString() << ": "
                      << gdbus.readAllStandardError().toStdString();
        return {};
    }
    return out;
}

QString DBusMock::log() const {
    QFile f(m_logFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}
