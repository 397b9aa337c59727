#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

// The names of the program's own temporaries and clearing away what an interrupted write left.
// A temporary is named ".<base>.tolvane-tmp-" followed by six letters or digits: a leading dot
// and a marker only this program writes, so no copy a person makes beside a file ("servers.json.
// backup", ".config.tolvane-backup") ever has that form. Only names of exactly that form are
// removed, only what this user owns and nothing changed for a while (a write under way is never
// cut short): regular files, and the one kind of work folder a caller names with what goes in it;
// a symbolic link is neither followed nor removed.
namespace StaleTemporaryFiles {

inline constexpr std::chrono::seconds kMinimumAge{60};

// A fresh temporary name for `base` (a file name, no slash).
QString nameFor(const QString& base);
// The same name with "XXXXXX" in place of its random part, for QTemporaryDir and mkdtemp.
QString templateFor(const QString& base);
// True when `name` is a temporary name of `base`; with an empty `base`, of any base.
bool isNameOf(const QString& name, const QString& base);

// Removes, in `folder`, the temporary files of `base` (an empty one: of any base) whose last
// change is at least `minimumAge` before `now`. A folder of that name is never taken. Returns the
// names removed.
QStringList remove(const QString& folder, const QString& base, std::chrono::system_clock::time_point now,
                   std::chrono::seconds minimumAge = kMinimumAge);
// The same beside the file `path` names and, when `path` is a symbolic link, beside the file it
// leads to, where a save that follows the link writes its temporary.
QStringList removeBeside(const QString& path, std::chrono::system_clock::time_point now);
// Removes, in `folder`, the work folders of `base` (not empty) as old as that, each with what is
// in it: only a folder nobody else may write that holds nothing but regular files of this user
// under the names in `files` (what the work writes there). A folder holding anything else stays
// whole. Returns the names removed.
QStringList removeWorkFolders(const QString& folder, const QString& base, const QStringList& files,
                              std::chrono::system_clock::time_point now, std::chrono::seconds minimumAge = kMinimumAge);

}  // namespace StaleTemporaryFiles
