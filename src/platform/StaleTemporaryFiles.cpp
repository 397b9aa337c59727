/*
 * Builds hidden temporary names around a base name and a fixed marker, and deletes leftovers that
 * carry such a name. Every removal goes through one sweep: it lists a folder, keeps the matching
 * names, drops entries of another user or changed too recently, and hands the rest to a callback
 * that deletes a file or a whole work folder. Entries are reached through the open folder's
 * descriptor. Failures are not reported; the entry is just absent from the result.
 */
#include "platform/StaleTemporaryFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StaleTemporaryFiles {
namespace {

const QLatin1String kMarker(".tolvane-tmp-");
constexpr int kTailLength = 6;

bool isTail(QStringView tail) {
    if (tail.size() != kTailLength) return false;
    for (const QChar c : tail)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

// Empties and removes a work folder of the program: only when it and everything in it is this
// user's, nobody else may write it, and it holds nothing but regular files under the names the
// work writes, none changed since `latest`. Anything else keeps the folder whole.
bool removeWorkFolder(int parentFd, const char* name, const QStringList& files, time_t latest) {
    // The checks below read this descriptor, so they judge the folder actually opened; O_NOFOLLOW
    // makes a symbolic link under that name fail here.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat folder {};
    if (::fstat(fd, &folder) != 0 || folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(fd);
        return false;
    }
    // On success the stream owns fd and closedir ends it; only the failure path closes it by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> entries;
    bool ours = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..") continue;
        struct stat st {};
        // One failed entry leaves this false for good, and deletion waits until the whole folder
        // is read, so a single foreign file keeps the others too. An empty folder passes.
        ours = ours && files.contains(QFile::decodeName(entryName)) &&
               ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
               st.st_uid == ::geteuid() && st.st_mtime <= latest;
        entries << entryName;
    }
    if (ours)
        for (const QByteArray& entryName : std::as_const(entries)) ::unlinkat(fd, entryName.constData(), 0);
    ::closedir(dir);
    // AT_REMOVEDIR needs an empty folder: a file added since the listing makes this false,
    // although the listed files are already gone.
    return ours && ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Calls `take` for each entry of `folder` named as a temporary of `base`, of this user and
// unchanged since `minimumAge` before `now`; returns the names it took away.
using Take = std::function<bool(int folderFd, const char* name, const struct stat& st, time_t latest)>;
QStringList sweep(const QString& folder, const QString& base, std::chrono::system_clock::time_point now,
                  std::chrono::seconds minimumAge, const Take& take) {
    QStringList removed;
    if (base.contains(QLatin1Char('/'))) return removed;
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return removed;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return removed;
    }
    // With now at 1000 s and an age of 60 s this is 940: an entry changed at 940 goes on, one at
    // 941 stays.
    const auto latest = std::chrono::system_clock::to_time_t(now - minimumAge);
    // Names are gathered first so that nothing is deleted while readdir is still walking the
    // folder.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        if (isNameOf(QFile::decodeName(entry->d_name), base)) names << QByteArray(entry->d_name);
    for (const QByteArray& name : std::as_const(names)) {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (st.st_uid != ::geteuid() || st.st_mtime > latest) continue;
        if (take(dirFd, name.constData(), st, latest)) removed << QFile::decodeName(name);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace

QString nameFor(const QString& base) {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tail(kTailLength, QLatin1Char('a'));
    for (QChar& c : tail) c = QLatin1Char(kCharacters[QRandomGenerator::global()->bounded(62)]);
    return QLatin1Char('.') + base + kMarker + tail;
}

// The X's number kTailLength, so a name made from this template still passes isNameOf.
QString templateFor(const QString& base) { return QLatin1Char('.') + base + kMarker + QStringLiteral("XXXXXX"); }

bool isNameOf(const QString& name, const QString& base) {
    if (!name.startsWith(QLatin1Char('.'))) return false;
    // Measured from the end, so a base that itself contains the marker still splits correctly. For
    // ".a.tolvane-tmp-Ab3xY9", 21 - 6 - 13 gives 2, the smallest value accepted: a dot and a
    // one-character base.
    const qsizetype markerAt = name.size() - kTailLength - kMarker.size();
    if (markerAt < 2 || QStringView(name).mid(markerAt, kMarker.size()) != kMarker) return false;
    if (!isTail(QStringView(name).mid(markerAt + kMarker.size()))) return false;
    return base.isEmpty() || QStringView(name).mid(1, markerAt - 1) == base;
}

QStringList remove(const QString& folder, const QString& base, std::chrono::system_clock::time_point now,
                   std::chrono::seconds minimumAge) {
    return sweep(folder, base, now, minimumAge, [](int folderFd, const char* name, const struct stat& st, time_t) {
        // unlinkat never follows a link: swapped in meanwhile, only that name would go.
        return S_ISREG(st.st_mode) && ::unlinkat(folderFd, name, 0) == 0;
    });
}

QStringList removeWorkFolders(const QString& folder, const QString& base, const QStringList& files,
                              std::chrono::system_clock::time_point now, std::chrono::seconds minimumAge) {
    // isNameOf takes an empty base as any base, which would put every work folder in reach.
    if (base.isEmpty()) return {};
    return sweep(folder, base, now, minimumAge,
                 [&files](int folderFd, const char* name, const struct stat& st, time_t latest) {
                     return S_ISDIR(st.st_mode) && removeWorkFolder(folderFd, name, files, latest);
                 });
}

QStringList removeBeside(const QString& path, std::chrono::system_clock::time_point now) {
    const QFileInfo info(path);
    QStringList removed = remove(info.absolutePath(), info.fileName(), now);
    if (!info.isSymLink()) return removed;
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty when the link's target does not exist; the target the link
    // states then tells where to look.
    const QFileInfo target(canonical.isEmpty() ? info.symLinkTarget() : canonical);
    if (target.absolutePath() != info.absolutePath() || target.fileName() != info.fileName())
        removed << remove(target.absolutePath(), target.fileName(), now);
    return removed;
}

}  // namespace StaleTemporaryFiles
