#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

// Clears away what an interrupted atomic write of this program left: the temporary copy it was
// writing before the rename. Only names of the program's own pattern are touched, only regular
// files of this user that nothing changed for a while (a write under way is never cut short),
// and a symbolic link is neither followed nor removed.
namespace StaleTemporaryFiles {

inline constexpr std::chrono::seconds kMinimumAge{60};

// Removes, in `folder`, files named `prefix` followed by exactly six ASCII letters (what a Qt
// temporary file's "XXXXXX" becomes) whose last change is at least `minimumAge` before `now`.
// Returns the names removed.
QStringList remove(const QString& folder, const QString& prefix, std::chrono::system_clock::time_point now,
                   std::chrono::seconds minimumAge = kMinimumAge);

}  // namespace StaleTemporaryFiles
