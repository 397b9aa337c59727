/*
 * Decides which paths cleanup may offer, finds a removed application's leftovers, expands location
 * patterns and measures sizes. appLeftovers and resolve first build candidate paths and then pass
 * them through validate, so both obey the same path rules. validate judges a path after its
 * symbolic links are resolved, which is why the home folder it is given must be resolved too, as
 * CleanupHome::current does. estimate stands apart: it applies no path rules and only reads sizes.
 */
#include "cleanup/CleanupPolicy.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace CleanupPolicy {
namespace {

// System folders nothing below which is ever offered; /media and /mnt hold other volumes.
const char* const kProtectedRoots[] = {
    "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/media", "/mnt",
    "/opt", "/proc", "/root", "/run", "/sbin", "/snap", "/srv", "/sys", "/usr", "/var",
};

// Folders of the home folder that are never offered themselves (what lies below them may be).
const char* const kProtectedHomeFolders[] = {
    "", ".config", ".cache", ".local", ".local/share", ".local/state", ".local/bin", ".local/lib",
    ".var", ".var/app", "Applications", "Desktop", "Documents", "Downloads", "Music", "Pictures",
    "Public", "Templates", "Videos", ".Trash",
};

// Shared folders of the desktop inside the XDG data and config folders: an application's
// leftovers never stand in for them.
const char* const kProtectedDataFolders[] = {
    "applications", "icons", "fonts", "mime", "themes", "flatpak", "Trash", "keyrings",
    "desktop-directories", "systemd", "dbus-1", "Tolvane",
};
const char* const kProtectedConfigFolders[] = {
    "autostart", "systemd", "environment.d", "dconf", "menus", "gtk-3.0", "gtk-4.0", "fontconfig",
    "user-dirs.dirs", "mimeapps.list", "Tolvane",
};

// Names of secret stores, refused wherever they appear in a path.
const char* const kProtectedComponents[] = {
    ".ssh", ".gnupg", "gnupg", "keyrings", "keychains", ".password-store", "password-store", ".pki",
    "kwalletd",
};
// Applications themselves: desktop entries and AppImages.
const char* const kProtectedSuffixes[] = {".desktop", ".appimage"};

bool equalsNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool startsWithNoCase(const QString& s, const QString& prefix) { return s.startsWith(prefix, Qt::CaseInsensitive); }

QStringList components(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// The path made absolute and clean, with symbolic links resolved as far as the path exists.
QString resolvedPath(const QString& path) {
    // realpath fails on a path that does not exist, so ever shorter prefixes are tried until one
    // resolves; with no parts kept the prefix is "/". If /home/ann/link points to /data and "new"
    // is missing there, /home/ann/link/new resolves to /data/new.
    const QStringList parts = components(QDir::cleanPath(path));
    for (int kept = int(parts.size()); kept >= 0; --kept) {
        const QString prefix = QLatin1Char('/') + parts.mid(0, kept).join(QLatin1Char('/'));
        char buffer[PATH_MAX];
        if (!::realpath(QFile::encodeName(prefix).constData(), buffer)) continue;
        QString resolved = QFile::decodeName(buffer);
        for (int i = kept; i < parts.size(); ++i) {
            // Only the root ends in a slash already; adding another would give "//name", which the
            // text comparisons in validate would not match.
            if (!resolved.endsWith(QLatin1Char('/'))) resolved += QLatin1Char('/');
            resolved += parts[i];
        }
        return resolved;
    }
    return QDir::cleanPath(path);
}

QStringList protectedFolders(const QString& home) {
    QStringList folders;
    for (const char* relative : kProtectedHomeFolders)
        folders << (*relative ? home + QLatin1Char('/') + QLatin1String(relative) : home);
    // Both sets are needed: when the XDG variables point elsewhere, the default folders below the
    // home folder stay protected along with the ones in use.
    const CleanupHome current = CleanupHome::current();
    const CleanupHome standard = CleanupHome::standard(home);
    for (const CleanupHome* f : {&standard, &current}) {
        folders << f->configHome << f->cacheHome << f->dataHome << f->stateHome;
        for (const char* name : kProtectedDataFolders) folders << f->dataHome + QLatin1Char('/') + QLatin1String(name);
        for (const char* name : kProtectedConfigFolders) folders << f->configHome + QLatin1Char('/') + QLatin1String(name);
    }
    return folders;
}

// validate refuses these folders and also what lies below them, unlike protectedFolders, where
// only the folder itself is refused.
QStringList trashFolders(const QString& home) {
    return {home + QStringLiteral("/.Trash"), CleanupHome::standard(home).dataHome + QStringLiteral("/Trash"),
            CleanupHome::current().dataHome + QStringLiteral("/Trash")};
}

bool isProtectedComponent(const QString& component) {
    for (const char* name : kProtectedComponents)
        if (equalsNoCase(component, QLatin1String(name))) return true;
    for (const char* suffix : kProtectedSuffixes)
        if (component.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

// An empty string passes, so the caller has to test for that itself. A slash does not pass, which
// keeps an identifier to a single folder name.
bool isAsciiIdentifier(const QString& identifier) {
    for (const QChar c : identifier) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-';
        if (!ok) return false;
    }
    return true;
}

// A name usable as a folder name: at least three characters of ASCII letters, digits, space,
// "_" and "-" after trimming.
std::optional<QString> usableName(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    const QString trimmed = name->trimmed();
    if (trimmed.size() < kMinNameLength) return std::nullopt;
    for (const QChar c : trimmed) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' '
            || u == '_' || u == '-';
        if (!ok) return std::nullopt;
    }
    return trimmed;
}

// When known is false, lstat failed and isLink says nothing about the path.
struct LinkState {
    bool known = false;
    bool isLink = false;
};

LinkState linkState(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {true, S_ISLNK(st.st_mode)};
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool exists(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

}  // namespace

QString expandTilde(const QString& pattern) {
    if (!pattern.startsWith(QLatin1Char('~'))) return pattern;
    const int slash = pattern.indexOf(QLatin1Char('/'));
    // For "~ann/x" the slash is at 5, so the user is the 4 characters after the tilde and the rest
    // is "/x". Without a slash, length -1 takes everything after the tilde.
    const QString user = pattern.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : pattern.mid(slash);
    if (user.isEmpty()) return QDir::homePath() + rest;
    const passwd* entry = ::getpwnam(user.toLocal8Bit().constData());
    // An unknown user leaves the pattern as typed, as the shell does.
    if (!entry || !entry->pw_dir) return pattern;
    return QFile::decodeName(entry->pw_dir) + rest;
}

bool hasFullDiskAccess() { return true; }

bool validate(const QString& path, const QString& home) {
    // These checks need the path as it was passed in: resolving it would make a relative path
    // absolute and fold ".." away.
    if (!path.startsWith(QLatin1Char('/'))) return false;
    if (path.contains(QStringLiteral("**"))) return false;
    if (components(path).contains(QStringLiteral(".."))) return false;

    const QString resolved = resolvedPath(path);
    if (resolved == QStringLiteral("/")) return false;
    for (const char* root : kProtectedRoots) {
        const QString r = QLatin1String(root);
        // The added slash keeps the match to whole components: /opt covers /opt/x but not
        // /optional.
        if (equalsNoCase(resolved, r) || startsWithNoCase(resolved, r + QLatin1Char('/'))) return false;
    }
    // This comparison minds case and uses the resolved path, so a link inside the home folder that
    // leads out of it is refused here.
    if (!resolved.startsWith(home + QLatin1Char('/'))) return false;
    // At least two levels below the home folder (a /home/name home gives four components).
    const QStringList parts = components(resolved);
    // For /home/ann (two components) the minimum is 4: /home/ann/.cache/x passes and
    // /home/ann/.foo, with 3, does not. A home of three components raises it to 5.
    if (parts.size() < std::max<qsizetype>(4, components(home).size() + 2)) return false;
    for (const QString& folder : protectedFolders(home))
        if (equalsNoCase(resolved, QDir::cleanPath(folder))) return false;
    for (const QString& trash : trashFolders(home))
        if (equalsNoCase(resolved, trash) || startsWithNoCase(resolved, trash + QLatin1Char('/'))) return false;
    // Each component is tested, not just the last, so a folder inside .gnupg is refused like
    // .gnupg itself.
    for (const QString& part : parts)
        if (isProtectedComponent(part)) return false;
    return true;
}

QList<LeftoverLocation> appLeftovers(const QString& identifier, const std::optional<QString>& appName,
                                     const CleanupHome& f, const QSet<QString>& claimed,
                                     const QSet<QString>& programs) {
    if (identifier.isEmpty() || identifier.size() > kMaxIdentifierLength || !isAsciiIdentifier(identifier)
        || identifier.contains(QStringLiteral("..")))
        return {};
    const QStringList xdg{f.configHome, f.cacheHome, f.dataHome, f.stateHome};
    QList<LeftoverLocation> candidates;
    const auto add = [&](const QString& folder, const QString& name, std::optional<CleanupCaution> caution) {
        candidates.append({folder + QLatin1Char('/') + name, std::move(caution)});
    };
    // A reverse-domain identifier is the application's own; one word may be anybody's.
    std::optional<CleanupCaution> byIdentifier;
    // Left unset for an identifier with a dot; an unset caution is what marks a location as firmly
    // tied.
    if (!identifier.contains(QLatin1Char('.')))
        byIdentifier = CleanupCaution{CleanupCaution::Kind::identifierWord, identifier};
    for (const QString& folder : xdg) add(folder, identifier, byIdentifier);
    add(f.home + QStringLiteral("/.var/app"), identifier, byIdentifier);  // Flatpak's per-application data
    if (identifier.contains(QLatin1Char('.'))) {
        // "org.example.Viewer" gives "Viewer"; "org.example.ab" gives nothing, since "ab" is below
        // the minimum of three characters.
        if (const auto last = usableName(identifier.section(QLatin1Char('.'), -1)))
            for (const QString& folder : xdg) add(folder, *last, CleanupCaution{CleanupCaution::Kind::identifierWord, *last});
    }
    if (const auto name = usableName(appName))
        for (const QString& folder : xdg) add(folder, *name, CleanupCaution{CleanupCaution::Kind::appName, *name});

    QList<LeftoverLocation> kept;
    // The first mention of a path wins. For "org.example.Viewer" named "Viewer", the last word and
    // the name give the same four XDG paths, and the caution about the identifier is the one kept.
    QSet<QString> seen;
    for (const LeftoverLocation& location : std::as_const(candidates)) {
        const QString& path = location.path;
        if (seen.contains(path)) continue;
        seen.insert(path);
        // Lower case to match the spelling of both sets; the location's own path keeps its case.
        const QString folderName = path.section(QLatin1Char('/'), -1).toLower();
        // A claimed name drops even a firmly tied folder, while a program's name drops only one
        // that carries a caution.
        if (claimed.contains(folderName)) continue;
        if (location.caution && programs.contains(folderName)) continue;
        if (!validate(path, f.home)) continue;
        if (!exists(path)) continue;
        // validate and exists judged the link's target, but the path names the link itself, so
        // links are left out separately.
        const LinkState link = linkState(path);
        if (link.known && link.isLink) continue;
        kept << location;
    }
    return kept;
}

QStringList appLeftoverPaths(const QString& identifier, const std::optional<QString>& appName, const CleanupHome& f) {
    QStringList paths;
    for (const LeftoverLocation& location : appLeftovers(identifier, appName, f)) paths << location.path;
    return paths;
}

QStringList resolve(const QString& pattern) {
    const QString expanded = expandTilde(pattern);
    // Must be tested before expansion: fnmatch would treat "**" like "*", and the expanded paths
    // would no longer show it.
    if (expanded.contains(QStringLiteral("**"))) return {};
    QStringList inPlay{QStringLiteral("/")};
    const auto join = [](const QString& folder, const QString& name) {
        return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    };
    for (const QString& component : components(expanded)) {
        if (component == QStringLiteral("..")) return {};
        QStringList next;
        if (component.contains(QLatin1Char('*')) || component.contains(QLatin1Char('?'))) {
            const QByteArray glob = QFile::encodeName(component);
            for (const QString& folder : std::as_const(inPlay)) {
                DIR* dir = ::opendir(QFile::encodeName(folder).constData());
                if (!dir) continue;
                while (dirent* entry = ::readdir(dir)) {
                    const char* name = entry->d_name;
                    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                    // FNM_PERIOD makes a leading dot match only a literal dot: "*" passes over
                    // ".hidden", ".*" finds it.
                    if (::fnmatch(glob.constData(), name, FNM_PERIOD) != 0) continue;
                    struct stat st;
                    // Only names found through a wildcard are dropped for being links; a link
                    // written out in the pattern is followed, and validate judges where it leads.
                    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) continue;
                    next << join(folder, QFile::decodeName(name));
                }
                ::closedir(dir);
            }
        } else {
            // Not looked up here: a missing folder drops out when opendir fails in a later round,
            // or at the exists test at the end.
            for (const QString& folder : std::as_const(inPlay)) next << join(folder, component);
        }
        // Checked after each component and before validation. 500 paths go on; 501 give an empty
        // result, not a shortened list.
        if (next.size() > kMaxPathsInPlay) return {};
        inPlay = std::move(next);
    }
    const QString home = CleanupHome::current().home;
    QStringList result;
    for (const QString& path : std::as_const(inPlay))
        if (validate(path, home) && exists(path)) result << path;
    return result;
}

CleanupEstimate estimate(const QString& path, const std::function<bool()>& isCancelled, const EstimateLimits& limits) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) return {0, false};
    if (S_ISLNK(st.st_mode)) return {0, false};
    // st_blocks counts units of 512 bytes whatever the file system's block size, so a one-byte
    // file that takes up 8 blocks counts as 4096.
    if (S_ISREG(st.st_mode)) return {qint64(st.st_blocks) * 512, true};

    const auto now = [&] { return limits.now ? limits.now() : std::chrono::steady_clock::now(); };
    DIR* top = ::opendir(native.constData());
    if (!top) return {0, false};
    const auto deadline = now() + limits.timeLimit;
    qint64 total = 0;
    qint64 taken = 0;
    // The open folders from the top down to the current one. Each holds a file descriptor, so the
    // nesting depth sets how many are open at once.
    std::vector<DIR*> stack{top};
    const auto closeAll = [&] {
        for (DIR* d : stack) ::closedir(d);
        stack.clear();
    };
    while (!stack.empty()) {
        DIR* dir = stack.back();
        dirent* entry = ::readdir(dir);
        if (!entry) {
            ::closedir(dir);
            // The parent is on top again, and its stream goes on after the entry that led here.
            stack.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        ++taken;
        // The entry that reaches the limit is not sized: with maxEntries 3, at most two entries
        // add to the total. isCancelled and the clock are asked for each entry, so both should be
        // quick.
        if (taken >= limits.maxEntries || (isCancelled && isCancelled()) || now() >= deadline) {
            // Each folder still on the stack has an open stream, which would leak on this early
            // return.
            closeAll();
            return {total, false};
        }
        struct stat child;
        if (::fstatat(::dirfd(dir), name, &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(child.st_mode)) continue;
        if (S_ISREG(child.st_mode)) {
            total += qint64(child.st_blocks) * 512;
        } else if (S_ISDIR(child.st_mode)) {
            // Opened relative to the parent's descriptor and with O_NOFOLLOW, so an entry replaced
            // by a link since the fstatat call is not entered.
            const int fd = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            // On success the stream owns the descriptor and closedir releases it; on failure it is
            // still ours to close.
            if (DIR* sub = ::fdopendir(fd)) stack.push_back(sub);
            else ::close(fd);
        }
    }
    // Entries that could not be examined or opened were skipped, so complete means that the walk
    // ran to its end, not that each entry was counted.
    return {total, true};
}

}  // namespace CleanupPolicy

CleanupHome CleanupHome::standard(const QString& home) {
    return {home, home + QStringLiteral("/.config"), home + QStringLiteral("/.cache"),
            home + QStringLiteral("/.local/share"), home + QStringLiteral("/.local/state")};
}

CleanupHome CleanupHome::current() {
    const auto canonical = [](const QString& path) {
        const QString c = QDir(path).canonicalPath();
        // canonicalPath is empty for a folder that does not exist, so its cleaned path is used
        // instead.
        return c.isEmpty() ? QDir::cleanPath(path) : c;
    };
    const QString home = canonical(Paths::homeDir());
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored in favour of the default, as the XDG base directory rules ask.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = Paths::homeDir() + QStringLiteral("/.local/state");
    return {home, canonical(Paths::configHome()), canonical(Paths::cacheHome()), canonical(Paths::dataHome()),
            canonical(state)};
}
