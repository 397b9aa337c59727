#pragma once

#include "cleanup/CleanupCandidate.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// What a size walk found: allocated bytes, and whether the walk reached its natural end.
struct CleanupEstimate {
    qint64 bytes = 0;
    bool complete = false;

    bool operator==(const CleanupEstimate&) const = default;
};

// The user's folders the cleanup rules know by name.
struct CleanupHome {
    QString home;        // without a trailing separator
    QString configHome;  // $XDG_CONFIG_HOME
    QString cacheHome;   // $XDG_CACHE_HOME
    QString dataHome;    // $XDG_DATA_HOME
    QString stateHome;   // $XDG_STATE_HOME

    // The current user's, from the environment; the home folder with its symbolic links
    // resolved, so that it compares with resolved paths.
    static CleanupHome current();
    // The XDG defaults below the given home folder.
    static CleanupHome standard(const QString& home);
};

// A place where a removed application may have left data.
struct LeftoverLocation {
    QString path;
    // Set when it was tied to the application only through a short or generic word.
    std::optional<CleanupCaution> caution;

    bool operator==(const LeftoverLocation&) const = default;
};

// The one authority on which paths disk cleanup may offer or move to the Trash, and on how big
// they are. Stateless; every member may run on any thread.
namespace CleanupPolicy {

// There is no such permission on Linux: the user's own files are readable.
bool hasFullDiskAccess();

// True when the path may be offered or moved. `home` is used exactly as passed in.
bool validate(const QString& path, const QString& home);

// The leftover locations of a removed application that exist and pass `validate`, in the order
// of the location table (by identifier, by its last dotted component, by name). A location whose
// folder name is one of `claimed` (lower case: the names installed applications answer to) is
// another program's and left out. Only an identifier with a dot ties its folders firmly; its last
// word, the name, and an identifier of one word tie them with a caution. A folder tied only by
// such a word is left out too when the word names one of `programs` (lower case: the programs
// on PATH, installed without a desktop entry).
QList<LeftoverLocation> appLeftovers(const QString& identifier, const std::optional<QString>& appName,
                                     const CleanupHome& folders, const QSet<QString>& claimed = {},
                                     const QSet<QString>& programs = {});
// The paths of appLeftovers() with nothing claimed.
QStringList appLeftoverPaths(const QString& identifier, const std::optional<QString>& appName,
                             const CleanupHome& folders);

// A leading "~" or "~user" as the shell expands it.
QString expandTilde(const QString& pattern);

// Expands a location pattern ("~/.cache/*") to existing paths that pass `validate` against the
// current user's home folder, in the order the folder listings gave them.
QStringList resolve(const QString& pattern);

struct EstimateLimits {
    int maxEntries = 200000;
    std::chrono::milliseconds timeLimit{5000};
    // The clock the deadline is measured on; the steady clock when unset.
    std::function<std::chrono::steady_clock::time_point()> now;
};

// Allocated size of a file or of everything below a folder; symbolic links are neither followed
// nor entered. Stops early (incomplete) at the entry limit, the deadline or when `isCancelled`
// says so.
CleanupEstimate estimate(const QString& path, const std::function<bool()>& isCancelled = {},
                         const EstimateLimits& limits = {});

// Limits of the rules, shared with their callers.
inline constexpr int kMaxIdentifierLength = 255;
inline constexpr int kMinNameLength = 3;
inline constexpr int kMaxPathsInPlay = 500;

}  // namespace CleanupPolicy
