#pragma once

#include "platform/DesktopOpener.h"

#include <functional>

// The system opener through Qt (xdg-open), desktop entries through gio's launcher, executables
// directly, and the file manager through org.freedesktop.FileManager1 with the system opener
// as the fallback.
class LinuxDesktopOpener : public DesktopOpener {
    Q_OBJECT
public:
    // gio: the launcher of desktop entries; empty means the system's.
    explicit LinuxDesktopOpener(QString gio = QString(), QObject* parent = nullptr);

    // How long gio may take to start an entry before the start counts as failed.
    static constexpr int kLaunchLimitMs = 15000;
    void setLaunchLimitMs(int ms) { m_launchLimitMs = ms; }

    void openUrl(const QUrl& url) override;
    bool openUrlWithApplication(const QStringList& desktopIds, const QUrl& url) override;
    std::optional<LaunchFailure> openFolderWithApplication(const QString& application, const QString& folder) override;
    std::optional<LaunchFailure> launchEntry(const QString& entry, const QStringList& targets,
                                             const QString& folder = QString()) override;
    void showFolder(const QString& folder) override;

    // Where an installed desktop entry lives; empty when it is not installed.
    static QString desktopEntryPath(const QString& desktopId);

private:
    // `afterFailure` runs when gio reports, later, that it could not start the entry.
    std::optional<LaunchFailure> launchDesktopEntry(const QString& entry, const QString& argument,
                                                    std::function<void()> afterFailure = {});
    QString m_gio;
    int m_launchLimitMs = kLaunchLimitMs;
};
