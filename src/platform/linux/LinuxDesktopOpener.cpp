#include "platform/linux/LinuxDesktopOpener.h"

#include "platform/Tools.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

LinuxDesktopOpener::LinuxDesktopOpener(QString gio, QObject* parent)
    : DesktopOpener(parent),
      m_gio(gio.isEmpty() ? Tools::firstExecutable({"/usr/bin/gio", "/bin/gio"}) : std::move(gio)) {}

void LinuxDesktopOpener::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

QString LinuxDesktopOpener::desktopEntryPath(const QString& desktopId) {
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
}

std::optional<LaunchFailure> LinuxDesktopOpener::launchDesktopEntry(const QString& entry, const QString& argument) {
    if (m_gio.isEmpty())
        return LaunchFailure{LaunchFailure::Reason::toolMissing, {}};
    if (!QProcess::startDetached(m_gio, {"launch", entry, argument}))
        return LaunchFailure{LaunchFailure::Reason::cannotStart, m_gio};
    return std::nullopt;
}

bool LinuxDesktopOpener::openUrlWithApplication(const QStringList& desktopIds, const QUrl& url) {
    for (const QString& id : desktopIds) {
        const QString entry = desktopEntryPath(id);
        if (!entry.isEmpty() && !launchDesktopEntry(entry, url.toString())) return true;
    }
    return false;
}

std::optional<LaunchFailure> LinuxDesktopOpener::openFolderWithApplication(const QString& application,
                                                                     const QString& folder) {
    const QFileInfo info(application);
    if (!info.exists())
        return LaunchFailure{LaunchFailure::Reason::noSuchApplication, application};
    if (application.endsWith(QLatin1String(".desktop"))) return launchDesktopEntry(application, folder);
    if (!info.isFile() || !info.isExecutable())
        return LaunchFailure{LaunchFailure::Reason::notAProgram, application};
    if (!QProcess::startDetached(info.absoluteFilePath(), {folder}, folder))
        return LaunchFailure{LaunchFailure::Reason::cannotStart, application};
    return std::nullopt;
}

void LinuxDesktopOpener::showFolder(const QString& folder) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowFolders");
    call << QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) openUrl(QUrl::fromLocalFile(folder));
    });
}
