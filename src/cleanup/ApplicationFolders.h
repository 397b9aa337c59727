#pragma once

#include "cleanup/TrashedApplication.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// An application as its desktop entry (or AppImage file) describes it, with the names its own
// files usually go by besides its identity.
struct ApplicationEntry {
    QString name;
    QString identity;     // desktop-file id without ".desktop"
    QString program;      // file name of its own program (DesktopEntry::program)
    QString windowClass;  // StartupWMClass

    TrashedApplication application() const { return {name, identity}; }
    // The folder names it answers to, in lower case: its identity, each dotted part of it, its
    // program and its window class.
    QStringList claimedNames() const;

    bool operator==(const ApplicationEntry&) const = default;
};

// Where applications are installed and where the user's Trash is. An application is a desktop
// entry (its desktop-file id without ".desktop" is its identity, its Name its name) or an
// AppImage (identity and name from its file name).
struct ApplicationFolders {
    QStringList desktopEntryFolders;  // "applications" of the XDG data folders and Flatpak's exports
    QString appImageFolder;           // ~/Applications
    QString trashFolder;              // $XDG_DATA_HOME/Trash
    QStringList programFolders;       // the folders of PATH, where programs without an entry live

    // This user's folders, from the environment.
    static ApplicationFolders system();

    // Folders whose entries change when an application is installed, removed or trashed: those
    // of the above that exist (for the Trash its "files" and "info" folders). Only their own
    // entries count, never what lies in their subfolders.
    QStringList watchedFolders() const;

    // Installed applications by their full path (the folder's clean spelling and the entry's
    // name). Only the top level of each folder counts; hidden files, entries that are not
    // applications and entries marked Hidden are left out.
    QMap<QString, TrashedApplication> installedApplications() const;
    QMap<QString, ApplicationEntry> installedEntries() const;
    // The application at one such path; none when the path holds none.
    std::optional<ApplicationEntry> installedEntryAt(const QString& path) const;

    // The names of the programs in programFolders, in lower case: installed too, though no
    // desktop entry tells of them (git, nvim, ssh). Lists folders: never on the GUI thread.
    QSet<QString> programNames() const;

    // Desktop entries and AppImages at the top level of the Trash, by their name in its "files".
    QMap<QString, TrashedApplication> trashedApplications() const;
    // The application one item of the Trash is, judged by the name it had before it was trashed
    // (from its info file); none when it is no application or gone.
    std::optional<TrashedApplication> trashedApplication(const QString& nameInTrash) const;
    // The Trash item a changed path in its "files" or "info" folder belongs to; empty for others.
    QString trashItemOf(const QString& changedPath) const;
};

// The application a desktop entry file describes; none when it is no application.
std::optional<ApplicationEntry> readDesktopEntry(const QString& path, const QString& identity);
// "Obsidian-1.4.16-x86_64.AppImage" is "Obsidian".
QString appImageIdentity(const QString& fileName);

// Info files are a line or two; anything larger is no info file.
inline constexpr qint64 kMaxTrashInfoBytes = 64 * 1024;
