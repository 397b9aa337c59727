#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// Moves files and folders to the user's Trash in the freedesktop.org Trash layout: the item goes
// into "files", and a ".trashinfo" file with its original path and the date
// goes into "info", so file managers can list and restore it. Nothing is ever deleted. Items on
// the home folder's file system go to $XDG_DATA_HOME/Trash, others to "$topdir/.Trash-$uid" of
// their own file system; there is no copy across file systems. Safe on any thread.
class FreedesktopTrash {
public:
    enum class Outcome {
        moved,
        permissionDenied,  // the item or its folder may not be changed by the user
        failed,
    };
    struct Result {
        Outcome outcome = Outcome::failed;
        QString pathInTrash;  // when moved
        int error = 0;        // errno of the failing step
    };

    // The home Trash: $XDG_DATA_HOME/Trash unless given.
    explicit FreedesktopTrash(QString homeTrash = {});

    Result moveToTrash(const QString& path) const;

    QString homeTrash() const { return m_homeTrash; }

    // The deletion date written into the info file (local time); the clock when unset.
    std::function<QDateTime()> now;

private:
    Result moveInto(const QString& trash, const QString& path) const;
    QString topDirTrashFor(const QString& path) const;

    QString m_homeTrash;
};
