/*
 * Hands URLs and folders to the desktop's default handlers, folders as file: URLs.
 */
#include "servers/ProjectActions.h"

#include <QDesktopServices>

void DefaultProjectActions::openInBrowser(const QUrl& url) { QDesktopServices::openUrl(url); }

void DefaultProjectActions::showInFileManager(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
