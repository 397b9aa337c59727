/*
 * Finds installed applications in the desktop entry folders and the AppImage folder, and
 * recognises the same two kinds of item in the Trash. system() fills in the folders from the
 * environment. installedEntries() passes each listed path through installedEntryAt(), and
 * trashedApplications() does the same with trashedApplication(), so a full scan and a check of one
 * path obey the same rules. Both sides take the identity from the file name, in the Trash from the
 * name before trashing where it is known, so an application can be matched after it has moved
 * there.
 */
#include "cleanup/ApplicationFolders.h"

#include "platform/DesktopEntry.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");
const QString kTrashInfoSuffix = QStringLiteral(".trashinfo");

// Only these two spellings count. Both are nine characters long, which appImageIdentity() relies
// on when it cuts the suffix.
bool isAppImage(const QString& name) {
    return name.endsWith(QStringLiteral(".AppImage")) || name.endsWith(QStringLiteral(".appimage"));
}

// Names of the visible files at the top level of the folder, links followed.
QStringList visibleFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

bool isRegularFile(const QString& path) {
    // stat() follows links: a link to a file passes, a dangling link or a folder does not.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString parentOf(const QString& path) { return QDir::cleanPath(path.section(QLatin1Char('/'), 0, -2)); }
QString lastPathPart(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// The file name an item had before it was trashed, from its info file; empty when the info file
// is missing, not a small regular file, or says nothing usable.
QString originalName(const QString& trashFolder, const QString& name) {
    const RegularFile::Read info =
        RegularFile::read(trashFolder + QStringLiteral("/info/") + name + kTrashInfoSuffix, kMaxTrashInfoBytes);
    if (!info.ok()) return {};
    for (const QByteArray& line : info.bytes.split('\n')) {
        if (!line.startsWith("Path=")) continue;
        // The first Path= line decides. It is decoded before the cut, so
        // "Path=/opt/a/My%20Tool.AppImage" gives "My Tool.AppImage".
        const QString original = QUrl::fromPercentEncoding(line.mid(5).trimmed());
        return original.section(QLatin1Char('/'), -1);
    }
    return {};
}

}  // namespace

QStringList ApplicationEntry::claimedNames() const {
    // All in lower case, like programNames(), so the two can be compared. Identity
    // "org.example.Viewer" with program "viewer" claims "org.example.viewer", "org", "example" and
    // "viewer", the last one once.
    QStringList names{identity.toLower()};
    for (const QString& part : identity.split(QLatin1Char('.'), Qt::SkipEmptyParts)) names << part.toLower();
    if (!program.isEmpty()) names << program.toLower();
    if (!windowClass.isEmpty()) names << windowClass.toLower();
    names.removeDuplicates();
    return names;
}

std::optional<ApplicationEntry> readDesktopEntry(const QString& path, const QString& identity) {
    // Reached for a trashed item whose original name was just ".desktop": nothing is left once the
    // suffix is cut.
    if (identity.isEmpty()) return std::nullopt;
    const RegularFile::Read file = RegularFile::read(path, kMaxDesktopEntryBytes);
    if (!file.ok()) return std::nullopt;
    const std::optional<DesktopEntry> desktop = DesktopEntry::parse(file.bytes);
    // Hidden=true is how a desktop entry says it was deleted.
    if (!desktop || !desktop->isApplication() || desktop->hidden()) return std::nullopt;
    ApplicationEntry entry{desktop->name(), identity, desktop->program(), desktop->startupWmClass()};
    if (entry.name.isEmpty()) entry.name = identity;
    return entry;
}

QString appImageIdentity(const QString& fileName) {
    QString base = fileName;
    // Cuts nine characters unseen, so the caller must have checked the name with isAppImage()
    // first.
    base.chop(QStringLiteral(".AppImage").size());
    // Cut at the version or architecture: the first "-" or "_" followed by a digit, "x86", "aarch" ...
    static const QRegularExpression tail(QStringLiteral("[-_](?:v?\\d|x86|i[3-6]86|amd64|aarch64|arm|linux).*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The leftmost match takes everything after it along: "Viewer-1.4.2-x86_64" is cut at "-1" and
    // leaves "Viewer", so different versions share one identity.
    const QString cut = base.remove(tail);
    // A name that is all tail, such as "-2.AppImage", would leave nothing; it keeps "-2" instead.
    return cut.isEmpty() ? fileName.left(fileName.size() - 9) : cut;
}

ApplicationFolders ApplicationFolders::system() {
    ApplicationFolders f;
    const QString home = Paths::homeDir();
    QStringList dataDirs{Paths::dataHome()};
    QString systemDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The defaults of the XDG base directory specification, which hold for an empty variable as
    // well as an unset one.
    if (systemDirs.isEmpty()) systemDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : systemDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) dataDirs << QDir::cleanPath(dir);
    // XDG_DATA_DIRS may or may not list the Flatpak exports already; the contains() check below
    // keeps a folder from being entered twice.
    dataDirs << Paths::dataHome() + QStringLiteral("/flatpak/exports/share")
             << QStringLiteral("/var/lib/flatpak/exports/share");
    for (const QString& dir : std::as_const(dataDirs)) {
        const QString folder = dir + QStringLiteral("/applications");
        if (!f.desktopEntryFolders.contains(folder)) f.desktopEntryFolders << folder;
    }
    f.appImageFolder = home + QStringLiteral("/Applications");
    f.trashFolder = Paths::dataHome() + QStringLiteral("/Trash");
    // Empty and relative parts of PATH are left out, as they would depend on the current
    // directory.
    for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir) && !f.programFolders.contains(QDir::cleanPath(dir)))
            f.programFolders << QDir::cleanPath(dir);
    return f;
}

QSet<QString> ApplicationFolders::programNames() const {
    QSet<QString> names;
    for (const QString& folder : programFolders) {
        const QByteArray native = QFile::encodeName(folder);
        const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) continue;
        DIR* dir = ::fdopendir(dirFd);
        // On success the stream owns the descriptor and closedir() closes it; only after a failure
        // must it be closed here.
        if (!dir) {
            ::close(dirFd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            // A program is what a shell would run: an executable file (a link to one counts).
            struct stat st {};
            // Flag 0 makes fstatat() follow links. Any one of the three execute bits is enough,
            // whether or not it applies to this user.
            if (::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111)) continue;
            names.insert(QFile::decodeName(entry->d_name).toLower());
        }
        ::closedir(dir);
    }
    return names;
}

QStringList ApplicationFolders::watchedFolders() const {
    QStringList folders;
    const QStringList trash = trashFolder.isEmpty() ? QStringList()
        : QStringList{trashFolder + QStringLiteral("/files"), trashFolder + QStringLiteral("/info")};
    // Folders that do not exist are left out, so one created later appears only when the list is
    // asked for again.
    for (const QString& folder : desktopEntryFolders + QStringList{appImageFolder} + trash)
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) folders << folder;
    return folders;
}

std::optional<ApplicationEntry> ApplicationFolders::installedEntryAt(const QString& path) const {
    const QString folder = parentOf(path);
    const QString name = lastPathPart(path);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return std::nullopt;
    for (const QString& entries : desktopEntryFolders) {
        // The parent must be the folder itself, compared as text: an entry in a subfolder is not
        // found, and links in the path are not resolved.
        if (entries.isEmpty() || QDir::cleanPath(entries) != folder) continue;
        // A desktop entry folder settles the matter: other files in it are not tried as AppImages.
        if (!name.endsWith(kDesktopSuffix)) return std::nullopt;
        return readDesktopEntry(path, name.left(name.size() - kDesktopSuffix.size()));
    }
    if (!appImageFolder.isEmpty() && QDir::cleanPath(appImageFolder) == folder && isAppImage(name)
        && isRegularFile(path)) {
        const QString identity = appImageIdentity(name);
        // Nothing inside the AppImage is read, so the identity serves as the name too, and program
        // and window class stay empty.
        return ApplicationEntry{identity, identity, QString(), QString()};
    }
    return std::nullopt;
}

QMap<QString, ApplicationEntry> ApplicationFolders::installedEntries() const {
    // Keyed by full path: the same desktop entry in the user's and a system folder gives two
    // results, and removing one leaves the other.
    QMap<QString, ApplicationEntry> found;
    for (const QString& folder : desktopEntryFolders + QStringList{appImageFolder}) {
        if (folder.isEmpty()) continue;
        const QString clean = QDir::cleanPath(folder);
        for (const QString& name : visibleFiles(clean)) {
            const QString path = clean + QLatin1Char('/') + name;
            if (const auto entry = installedEntryAt(path)) found.insert(path, *entry);
        }
    }
    return found;
}

QMap<QString, TrashedApplication> ApplicationFolders::installedApplications() const {
    QMap<QString, TrashedApplication> found;
    const auto entries = installedEntries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) found.insert(it.key(), it->application());
    return found;
}

std::optional<TrashedApplication> ApplicationFolders::trashedApplication(const QString& nameInTrash) const {
    // The name is joined to the files and info paths below; without a slash it can only mean an
    // item directly in them.
    if (trashFolder.isEmpty() || nameInTrash.isEmpty() || nameInTrash.startsWith(QLatin1Char('.'))
        || nameInTrash.contains(QLatin1Char('/')))
        return std::nullopt;
    // The Trash may have renamed it; the info file keeps the name it had.
    QString original = originalName(trashFolder, nameInTrash);
    if (original.isEmpty()) original = nameInTrash;
    const QString item = trashFolder + QStringLiteral("/files/") + nameInTrash;
    // An item kept as "viewer.2.desktop" whose info file says "viewer.desktop" gets the identity
    // "viewer"; without the info file it would be "viewer.2".
    if (original.endsWith(kDesktopSuffix)) {
        if (const auto entry = readDesktopEntry(item, original.left(original.size() - kDesktopSuffix.size())))
            return entry->application();
    } else if (isAppImage(original) && isRegularFile(item)) {
        const QString identity = appImageIdentity(original);
        return TrashedApplication{identity, identity};
    }
    return std::nullopt;
}

QMap<QString, TrashedApplication> ApplicationFolders::trashedApplications() const {
    // Keyed by the name in the Trash, which is unique there, while several items may share one
    // original name.
    QMap<QString, TrashedApplication> found;
    if (trashFolder.isEmpty()) return found;
    for (const QString& name : visibleFiles(trashFolder + QStringLiteral("/files")))
        if (const auto app = trashedApplication(name)) found.insert(name, *app);
    return found;
}

// Both halves of a trashed item lead to the same name: "files/viewer.desktop" and
// "info/viewer.desktop.trashinfo" each give "viewer.desktop", ready for trashedApplication(). A
// change deeper inside a trashed folder, or to an info file with another suffix, gives an empty
// string.
QString ApplicationFolders::trashItemOf(const QString& changedPath) const {
    if (trashFolder.isEmpty()) return {};
    const QString folder = parentOf(changedPath);
    const QString name = lastPathPart(changedPath);
    const QString trash = QDir::cleanPath(trashFolder);
    if (folder == trash + QStringLiteral("/files")) return name;
    if (folder == trash + QStringLiteral("/info") && name.endsWith(kTrashInfoSuffix))
        return name.left(name.size() - kTrashInfoSuffix.size());
    return {};
}
