#include "cleanup/ApplicationFolders.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QTextStream>

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

bool isAppImage(const QString& name) {
    return name.endsWith(QStringLiteral(".AppImage")) || name.endsWith(QStringLiteral(".appimage"));
}

// Visible entries at the top level of the folder, links followed.
QFileInfoList visibleFiles(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// The original path the Trash's info file records for an item, if any.
QString originalPath(const QString& trashFolder, const QString& name) {
    const RegularFile::Read info =
        RegularFile::read(trashFolder + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"), 64 * 1024);
    if (!info.ok()) return {};
    for (const QByteArray& line : info.bytes.split('\n'))
        if (line.startsWith("Path=")) return QUrl::fromPercentEncoding(line.mid(5).trimmed());
    return {};
}

}  // namespace

std::optional<TrashedApplication> readDesktopEntry(const QString& path, const QString& identity) {
    const RegularFile::Read read = RegularFile::read(path, 1024 * 1024);
    if (!read.ok()) return std::nullopt;
    bool inEntry = false;
    bool seenEntry = false;
    QString name;
    QString type;
    bool hidden = false;
    for (const QString& raw : QString::fromUtf8(read.bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            seenEntry |= inEntry;
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#'))) continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Name")) name = value;
        else if (key == QStringLiteral("Type")) type = value;
        else if (key == QStringLiteral("Hidden")) hidden = value == QStringLiteral("true");
    }
    // Hidden=true is how a desktop entry says it was deleted.
    if (!seenEntry || type != QStringLiteral("Application") || hidden || identity.isEmpty()) return std::nullopt;
    if (name.isEmpty()) name = identity;
    return TrashedApplication{name, identity};
}

QString appImageIdentity(const QString& fileName) {
    QString base = fileName;
    base.chop(QStringLiteral(".AppImage").size());
    // Cut at the version or architecture: the first "-" or "_" followed by a digit, "x86", "aarch" ...
    static const QRegularExpression tail(QStringLiteral("[-_](?:v?\\d|x86|i[3-6]86|amd64|aarch64|arm|linux).*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString cut = base.remove(tail);
    return cut.isEmpty() ? fileName.left(fileName.size() - 9) : cut;
}

ApplicationFolders ApplicationFolders::system() {
    ApplicationFolders f;
    const QString home = Paths::homeDir();
    QStringList dataDirs{Paths::dataHome()};
    QString systemDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (systemDirs.isEmpty()) systemDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : systemDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) dataDirs << QDir::cleanPath(dir);
    dataDirs << Paths::dataHome() + QStringLiteral("/flatpak/exports/share")
             << QStringLiteral("/var/lib/flatpak/exports/share");
    for (const QString& dir : std::as_const(dataDirs)) {
        const QString folder = dir + QStringLiteral("/applications");
        if (!f.desktopEntryFolders.contains(folder)) f.desktopEntryFolders << folder;
    }
    f.appImageFolder = home + QStringLiteral("/Applications");
    f.trashFolder = Paths::dataHome() + QStringLiteral("/Trash");
    return f;
}

QStringList ApplicationFolders::watchedFolders() const {
    QStringList folders;
    for (const QString& folder : desktopEntryFolders + QStringList{appImageFolder, trashFolder + QStringLiteral("/info")})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) folders << folder;
    return folders;
}

QMap<QString, TrashedApplication> ApplicationFolders::installedApplications() const {
    QMap<QString, TrashedApplication> found;
    for (const QString& folder : desktopEntryFolders) {
        for (const QFileInfo& entry : visibleFiles(folder)) {
            const QString name = entry.fileName();
            if (!name.endsWith(kDesktopSuffix)) continue;
            const QString identity = name.left(name.size() - kDesktopSuffix.size());
            if (const auto app = readDesktopEntry(entry.filePath(), identity)) found.insert(entry.filePath(), *app);
        }
    }
    if (!appImageFolder.isEmpty()) {
        for (const QFileInfo& entry : visibleFiles(appImageFolder)) {
            if (!isAppImage(entry.fileName())) continue;
            const QString identity = appImageIdentity(entry.fileName());
            found.insert(entry.filePath(), {identity, identity});
        }
    }
    return found;
}

QMap<QString, TrashedApplication> ApplicationFolders::trashedApplications() const {
    QMap<QString, TrashedApplication> found;
    if (trashFolder.isEmpty()) return found;
    for (const QFileInfo& entry : visibleFiles(trashFolder + QStringLiteral("/files"))) {
        const QString name = entry.fileName();
        // The name it had before it was trashed; the Trash may have renamed it.
        QString original = QFileInfo(originalPath(trashFolder, name)).fileName();
        if (original.isEmpty()) original = name;
        if (original.endsWith(kDesktopSuffix)) {
            const QString identity = original.left(original.size() - kDesktopSuffix.size());
            if (const auto app = readDesktopEntry(entry.filePath(), identity)) found.insert(entry.filePath(), *app);
        } else if (isAppImage(original)) {
            const QString identity = appImageIdentity(original);
            found.insert(entry.filePath(), {identity, identity});
        }
    }
    return found;
}
