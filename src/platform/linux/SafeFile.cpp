#include "platform/SafeFile.h"

#include "platform/StaleTemporaryFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {
namespace {

std::atomic<int> g_injectedStage{-1};
std::atomic<int> g_injectedError{0};

// The injected error when a test asked for this stage to fail, else 0.
int injectedAt(Stage stage) {
    return g_injectedStage.load() == int(stage) ? g_injectedError.load() : 0;
}

Failure failureOf(int error) {
    char buffer[256];
    // The GNU strerror_r: thread-safe, returns the text (maybe not in the buffer).
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return Failure{error, QString::fromLocal8Bit(text)};
}

Failure refusedAs(Failure::Refusal refusal, int error) {
    Failure failure = failureOf(error);
    failure.refusal = refusal;
    return failure;
}

// Whether the file's user may write it, as a rename would never ask. Root may write anything, so
// for root the owner's write bit decides: a file marked read-only stays as it is for root too.
bool mayWrite(int folderFd, const QByteArray& name, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & S_IWUSR) != 0;
    return ::faccessat(folderFd, name.constData(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

mode_t modeOf(QFileDevice::Permissions p) {
    mode_t mode = 0;
    if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser)) mode |= S_IRUSR;
    if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser)) mode |= S_IWUSR;
    if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) mode |= S_IXUSR;
    if (p & QFileDevice::ReadGroup) mode |= S_IRGRP;
    if (p & QFileDevice::WriteGroup) mode |= S_IWGRP;
    if (p & QFileDevice::ExeGroup) mode |= S_IXGRP;
    if (p & QFileDevice::ReadOther) mode |= S_IROTH;
    if (p & QFileDevice::WriteOther) mode |= S_IWOTH;
    if (p & QFileDevice::ExeOther) mode |= S_IXOTH;
    return mode;
}

// Where a link the caller expects leads, as an absolute path; a dangling link's target too.
std::optional<QByteArray> resolvedLink(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved)) return QByteArray(resolved);
    if (errno != ENOENT) return std::nullopt;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    if (n <= 0) return std::nullopt;
    const QString text = QFile::decodeName(QByteArray(target, int(n)));
    const QString folder = QFileInfo(QFile::decodeName(path)).absolutePath();
    return QFile::encodeName(QFileInfo(text).isAbsolute() ? text : folder + QLatin1Char('/') + text);
}

// Makes a new temporary of `base` in the folder, exclusively and never through a link.
int createTemporary(int folderFd, const QByteArray& base, int& fd, QByteArray& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = QFile::encodeName(StaleTemporaryFiles::nameFor(QFile::decodeName(base)));
        fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            made = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        written += n;
    }
    return 0;
}

// One save in a folder held open, so the temporary and the rename stay in the same place.
class Writer {
public:
    explicit Writer(int folderFd) : m_folderFd(folderFd) {}
    ~Writer() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_temporary.isEmpty()) ::unlinkat(m_folderFd, m_temporary.constData(), 0);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    int open(const QByteArray& base) {
        if (const int error = injectedAt(Stage::open)) return error;
        return createTemporary(m_folderFd, base, m_fd, m_temporary);
    }

    int write(const Pieces& next) {
        if (const int error = injectedAt(Stage::write)) return error;
        QByteArray piece;
        for (;;) {
            piece.resize(0);  // keeps its room for the next piece
            const bool more = next(piece);
            if (const int error = write(piece)) return error;
            if (!more) return 0;
        }
    }

    int write(const QByteArray& bytes) { return writeAll(m_fd, bytes); }

    int flush(mode_t mode) {
        if ((mode & 07777) != 0600 && ::fchmod(m_fd, mode & 07777) != 0) return errno;
        if (const int error = injectedAt(Stage::flush)) return error;
        return ::fsync(m_fd) == 0 ? 0 : errno;
    }

    int close() {
        const int injected = injectedAt(Stage::close);
        const int result = ::close(m_fd);
        m_fd = -1;
        if (injected) return injected;
        // Linux closes the descriptor even when interrupted; the data is on the disk already.
        return result == 0 || errno == EINTR ? 0 : errno;
    }

    int rename(const QByteArray& name) {
        if (const int error = injectedAt(Stage::rename)) return error;
        if (::renameat(m_folderFd, m_temporary.constData(), m_folderFd, name.constData()) != 0) return errno;
        m_temporary.clear();
        // The new name itself should reach the disk too; a folder that cannot be synced is no failure.
        ::fsync(m_folderFd);
        return 0;
    }

private:
    int m_folderFd;
    int m_fd = -1;
    QByteArray m_temporary;
};

}  // namespace

std::optional<Failure> write(const QString& path, const QByteArray& bytes, const Options& options) {
    return write(
        path,
        [&bytes](QByteArray& piece) {
            piece = bytes;
            return false;
        },
        options);
}

std::optional<Failure> write(const QString& path, const Pieces& next, const Options& options) {
    QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    bool followed = false;
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (options.link == Link::refuse) return refusedAs(Failure::Refusal::link, ELOOP);
        if (options.link == Link::follow || options.link == Link::followToOwnFile) {
            const std::optional<QByteArray> resolved = resolvedLink(target);
            if (!resolved && options.link == Link::followToOwnFile) return refusedAs(Failure::Refusal::linkTarget, ELOOP);
            if (!resolved) return failureOf(errno ? errno : ELOOP);
            target = *resolved;
            followed = true;
        }
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
    const QByteArray name = target.mid(slash + 1);
    if (name.isEmpty()) return failureOf(EISDIR);

    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return failureOf(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeFolder{folderFd};

    mode_t mode = 0600;
    const bool exists = ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // Checked on the file the rename will replace, in the folder held open.
    if (followed && options.link == Link::followToOwnFile &&
        (!exists || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
        return refusedAs(Failure::Refusal::linkTarget, ELOOP);
    // A link that appeared where the resolved file should be is not followed either.
    if (exists && S_ISLNK(st.st_mode) && options.link != Link::replace) return refusedAs(Failure::Refusal::link, ELOOP);
    if (exists && S_ISDIR(st.st_mode)) return failureOf(EISDIR);
    // The rename needs only a writable folder; a file marked read-only is left as it is.
    if (exists && S_ISREG(st.st_mode) && !mayWrite(folderFd, name, st))
        return refusedAs(Failure::Refusal::readOnly, EACCES);
    if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1 && options.refuseHardLinked)
        return refusedAs(Failure::Refusal::hardLinked, EMLINK);
    // The user's own file behind a link keeps its mode; the asked-for mode is the program's own file's.
    if (options.permissions && !(followed && exists)) mode = modeOf(*options.permissions);
    else if (exists && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

    Writer writer(folderFd);
    int error = writer.open(name);
    if (!error) error = writer.write(next);
    if (!error) error = writer.flush(mode);
    if (!error) error = writer.close();
    if (!error) error = writer.rename(name);
    if (error) return failureOf(error);
    return std::nullopt;
}

Obstacle obstacleAt(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return {};
    if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) ? Obstacle{} : Obstacle{Obstacle::Kind::notAFile, {}};
    const QString target = QFile::symLinkTarget(path);
    if (::stat(name.constData(), &st) != 0) return {Obstacle::Kind::danglingLink, target};
    if (!S_ISREG(st.st_mode)) return {Obstacle::Kind::linkToNonFile, target};
    if (st.st_uid != ::geteuid()) return {Obstacle::Kind::linkToOthersFile, target};
    return {};
}

Scratch::Scratch(const QString& folder, const QString& base, const QByteArray& bytes) {
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        m_failure = failureOf(errno);
        return;
    }
    int fd = -1;
    QByteArray made;
    int error = injectedAt(Stage::open);
    if (!error) error = createTemporary(folderFd, QFile::encodeName(base), fd, made);
    if (!error) error = injectedAt(Stage::write);
    if (!error) error = writeAll(fd, bytes);
    if (fd >= 0 && ::close(fd) != 0 && !error && errno != EINTR) error = errno;
    if (error && !made.isEmpty()) ::unlinkat(folderFd, made.constData(), 0);
    ::close(folderFd);
    if (error) m_failure = failureOf(error);
    else m_path = folder + QLatin1Char('/') + QFile::decodeName(made);
}

Scratch::~Scratch() {
    if (!m_path.isEmpty()) ::unlink(QFile::encodeName(m_path).constData());
}

namespace {

QString asideName(const QString& path, int n) {
    return path + QStringLiteral(".unreadable") + (n ? '.' + QString::number(n) : QString());
}

constexpr qsizetype kCopyPiece = 64 * 1024;

// Reads up to `room` bytes at `offset`; -1 with errno on an error.
qsizetype readAt(int fd, char* data, qsizetype room, qint64 offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, data, size_t(room), off_t(offset));
        if (n >= 0 || errno != EINTR) return qsizetype(n);
    }
}

// Whether the regular file `other` holds the same bytes as the open file of `size` bytes.
bool sameContent(int fd, qint64 size, const QString& other) {
    const int otherFd = ::open(QFile::encodeName(other).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (otherFd < 0) return false;
    struct stat st {};
    bool same = ::fstat(otherFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
    QByteArray mine(kCopyPiece, Qt::Uninitialized), theirs(kCopyPiece, Qt::Uninitialized);
    for (qint64 at = 0; same && at < size;) {
        const qsizetype n = readAt(fd, mine.data(), kCopyPiece, at);
        same = n > 0 && readAt(otherFd, theirs.data(), n, at) == n && std::memcmp(mine.constData(), theirs.constData(), size_t(n)) == 0;
        at += n;
    }
    ::close(otherFd);
    return same;
}

// A file just renamed to `aside` whose bytes an earlier copy holds already goes again, so a file
// that keeps coming back is kept once; the earlier copy's name, or none.
std::optional<QString> earlierCopy(const QString& aside, const QStringList& earlier) {
    const QByteArray name = QFile::encodeName(aside);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeFile{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    for (const QString& copy : earlier) {
        if (!sameContent(fd, qint64(st.st_size), copy)) continue;
        // Only the name this rename made, and only while it still is that file.
        struct stat now {};
        if (::lstat(name.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
            return std::nullopt;
        if (::unlink(name.constData()) != 0) return std::nullopt;
        return copy;
    }
    return std::nullopt;
}

}  // namespace

KeptAside keepAside(const QString& path, const std::optional<QByteArray>& bytes) {
    QStringList taken;
    for (int n = 0; n < 1000; ++n) {
        const QString aside = asideName(path, n);
        struct stat st {};
        const bool isTaken = ::lstat(QFile::encodeName(aside).constData(), &st) == 0;
        if (bytes) {
            if (isTaken) {
                QFile kept(aside);
                const bool same = S_ISREG(st.st_mode) && st.st_size == bytes->size() &&
                                  kept.open(QIODevice::ReadOnly) && kept.read(bytes->size() + 1) == *bytes;
                if (same) return {aside, std::nullopt};
                continue;
            }
            SafeFile::Options options;
            options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            if (std::optional<Failure> failure = write(aside, *bytes, options)) return {QString(), failure};
            return {aside, std::nullopt};
        }
        if (isTaken) {
            taken << aside;
            continue;
        }
        // Never over a copy that appeared meanwhile. Moved first and compared after, so bytes
        // written to the file meanwhile are never lost.
        if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(aside).constData(),
                        RENAME_NOREPLACE) == 0)
            return {earlierCopy(aside, taken).value_or(aside), std::nullopt};
        if (errno != EEXIST) return {QString(), failureOf(errno)};
    }
    return {QString(), failureOf(EEXIST)};
}

KeptAside copyAside(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return keepAside(path, std::nullopt);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeFile{fd};
    for (int n = 0; n < 1000; ++n) {
        const QString aside = asideName(path, n);
        struct stat taken {};
        if (::lstat(QFile::encodeName(aside).constData(), &taken) == 0) {
            if (sameContent(fd, qint64(st.st_size), aside)) return {aside, std::nullopt};
            continue;
        }
        qint64 offset = 0;
        int readError = 0;
        SafeFile::Options options;
        options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const std::optional<Failure> failure = write(
            aside,
            [&](QByteArray& piece) {
                piece.resize(kCopyPiece);
                const qsizetype got = readAt(fd, piece.data(), kCopyPiece, offset);
                if (got < 0) readError = errno;
                piece.resize(std::max<qsizetype>(got, 0));
                offset += piece.size();
                return got > 0;
            },
            options);
        if (failure) return {QString(), failure};
        if (readError) {
            ::unlink(QFile::encodeName(aside).constData());
            return {QString(), failureOf(readError)};
        }
        return {aside, std::nullopt};
    }
    return {QString(), failureOf(EEXIST)};
}

InjectedFailure::InjectedFailure(Stage stage, int error) {
    g_injectedError.store(error);
    g_injectedStage.store(int(stage));
}

InjectedFailure::~InjectedFailure() { g_injectedStage.store(-1); }

}  // namespace SafeFile
