#pragma once

#include "cleanup/TrashedApplication.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Where applications are installed and where the user's Trash is. An application is a desktop
// entry (its desktop-file id without ".desktop" is its identity, its Name its name) or an
// AppImage (identity and name from its file name).
struct ApplicationFolders {
    QStringList desktopEntryFolders;  // "applications" of the XDG data folders and Flatpak's exports
    QString appImageFolder;           // ~/Applications
    QString trashFolder;              // $XDG_DATA_HOME/Trash

    // This user's folders, from the environment.
    static ApplicationFolders system();

    // Folders that change when an application is installed, removed or trashed: those of the
    // above that exist (for the Trash its "info" folder, which gains a file per trashed item).
    QStringList watchedFolders() const;

    // Installed applications by their full path. Only the top level of each folder counts;
    // hidden files, entries that are not applications and entries marked Hidden are left out.
    QMap<QString, TrashedApplication> installedApplications() const;
    // Desktop entries and AppImages at the top level of the Trash, by their path in it.
    QMap<QString, TrashedApplication> trashedApplications() const;
};

// The application a desktop entry file describes; none when it is no application.
std::optional<TrashedApplication> readDesktopEntry(const QString& path, const QString& identity);
// "Obsidian-1.4.16-x86_64.AppImage" is "Obsidian".
QString appImageIdentity(const QString& fileName);
