#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include "platform/LaunchFailure.h"

#include <optional>

// The desktop's ways of opening things: the system opener for addresses and folders, a named
// application (a desktop entry or an executable) for a folder, and the file manager. Paths and
// addresses always travel as single arguments, never inside a command string. Main thread.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // With the user's default handler.
    virtual void openUrl(const QUrl& url) = 0;
    // With the first installed application among the desktop-file ids; false when none is
    // installed (nothing was opened).
    virtual bool openUrlWithApplication(const QStringList& desktopIds, const QUrl& url) = 0;
    // Opens the folder with an application given as a desktop entry file or an executable; the
    // reason when it could not be started.
    virtual std::optional<LaunchFailure> openFolderWithApplication(const QString& application, const QString& folder) = 0;
    // Starts a desktop entry (a desktop-file id or the path of an entry file) by its own Exec
    // line, with the targets (files or addresses) in place of its field codes, working in
    // `folder` when one is given. The reason when it cannot: not installed, or a line that
    // cannot be run as written.
    virtual std::optional<LaunchFailure> launchEntry(const QString& entry, const QStringList& targets,
                                                     const QString& folder = QString()) = 0;
    // A file-manager window showing the folder itself.
    virtual void showFolder(const QString& folder) = 0;

signals:
    // A start that was under way when a call above returned failed later (a desktop entry the
    // launcher could not start): the application or entry and the argument it was given.
    void launchFailed(const QString& application, const QString& argument, const LaunchFailure& failure);
};
