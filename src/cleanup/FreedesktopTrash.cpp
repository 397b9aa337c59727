/*
 * Moves an item into a Trash folder on its own file system with a single rename. moveToTrash
 * compares devices to choose between the home Trash and the folder topDirTrashFor builds at the
 * item's mount point, then hands the choice to moveInto. There the info file is created first and
 * claims the name, and the item follows only once that file is fully written. A step that fails
 * after the claim removes the info file again.
 */
#include "cleanup/FreedesktopTrash.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNameAttempts = 10000;

// The first path is judged as a link itself, the second by what it leads to. A path that can't be
// read counts as being on a different device.
bool sameDevice(const QString& a, const QString& b) {
    struct stat sa, sb;
    if (::lstat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev;
}

// Creates the folder and its parents, the new ones private to the user.
bool makeTrashFolder(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) return S_ISDIR(st.st_mode);
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makeTrashFolder(parent)) return false;
    // EEXIST counts as success, since another process may have made the folder after the stat
    // above.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    // A write may take only part of the data: if 60 of 100 bytes went out, the next call starts at
    // offset 60 with 40 left.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(QString homeTrash)
    : m_homeTrash(homeTrash.isEmpty() ? Paths::dataHome() + QStringLiteral("/Trash") : std::move(homeTrash)) {}

FreedesktopTrash::Result FreedesktopTrash::moveToTrash(const QString& path) const {
    // Drops a trailing slash, because the file name of "/a/b/" would be empty in moveInto.
    const QString clean = QDir::cleanPath(path);
    struct stat st;
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0) return {Outcome::failed, {}, errno};
    // The home Trash's file system is the one of the folder it lives in until it exists.
    QString probe = m_homeTrash;
    while (!QFileInfo::exists(probe) && QFileInfo(probe).path() != probe) probe = QFileInfo(probe).path();
    if (sameDevice(clean, probe)) return moveInto(m_homeTrash, clean);
    const QString topDir = topDirTrashFor(clean);
    if (topDir.isEmpty()) return {Outcome::failed, {}, EXDEV};
    return moveInto(topDir, clean);
}

QString FreedesktopTrash::topDirTrashFor(const QString& path) const {
    // The mount point: the highest folder above the item on the same device.
    QString top = QFileInfo(path).path();
    // For /mnt/usb/a/b.txt with a disk mounted at /mnt/usb, top goes from /mnt/usb/a to /mnt/usb
    // and stops there, as /mnt is on another device.
    while (top != QStringLiteral("/")) {
        const QString parent = QFileInfo(top).path();
        if (!sameDevice(top, parent)) break;
        top = parent;
    }
    // An item that is itself a mount point ends here, as the folder above it is on another device.
    if (!sameDevice(top, path)) return {};
    return (top == QStringLiteral("/") ? QString() : top) + QStringLiteral("/.Trash-") + QString::number(::getuid());
}

FreedesktopTrash::Result FreedesktopTrash::moveInto(const QString& trash, const QString& path) const {
    const QString files = trash + QStringLiteral("/files");
    const QString info = trash + QStringLiteral("/info");
    if (!makeTrashFolder(files) || !makeTrashFolder(info)) return {Outcome::failed, {}, errno};

    const QString base = QFileInfo(path).fileName();
    const QDateTime when = now ? now() : QDateTime::currentDateTime();
    // Encoding turns "a b" into "a%20b" and keeps a line break in a name from starting a new line
    // in the info file.
    const QByteArray content = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/")
        + "\nDeletionDate=" + when.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        // The names tried are "report.txt", "report.txt.2", "report.txt.3" and so on.
        const QString name = attempt == 1 ? base : base + QLatin1Char('.') + QString::number(attempt);
        const QString target = files + QLatin1Char('/') + name;
        const QByteArray infoPath = QFile::encodeName(info + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
        // The info file is the reservation of the name: created exclusively before the move.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {Outcome::failed, {}, errno};
        }
        struct stat st;
        // rename would silently replace a file of that name, so the target has to be free.
        if (::lstat(QFile::encodeName(target).constData(), &st) == 0) {
            // A stray file without its info file; leave it and take another name.
            ::close(fd);
            ::unlink(infoPath.constData());
            continue;
        }
        const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
        // Kept now because close and unlink may change errno.
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.constData());
            return {Outcome::failed, {}, writeError};
        }
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
            const int error = errno;
            ::unlink(infoPath.constData());
            const bool denied = error == EACCES || error == EPERM;
            return {denied ? Outcome::permissionDenied : Outcome::failed, {}, error};
        }
        return {Outcome::moved, target, 0};
    }
    return {Outcome::failed, {}, EEXIST};
}
