/*
 * Keeps one running copy per lock file by holding an exclusive flock on an open descriptor.
 * acquire() takes the lock, describe() then writes the holder's process, display and bus into the
 * same file, and the static holder() lets another process read that record without touching the
 * lock. m_descriptor is the whole state: negative means not held.
 */
#include "app/SingleInstanceLock.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {
// An error of 0 is reported as EIO, so a failure can't be described as success.
QString describeErrno(int error) { return QString::fromLocal8Bit(std::strerror(error ? error : EIO)); }

constexpr qint64 kHolderRecordMaxBytes = 16384;
}  // namespace

SingleInstanceLock::~SingleInstanceLock() {
    // Closing the descriptor also releases the flock; the file itself stays.
    if (m_descriptor >= 0) ::close(m_descriptor);
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire(const QString& lockFilePath) {
    // A second call succeeds at once without comparing paths, so one object holds one lock.
    if (m_descriptor >= 0) return {Result::Acquired, {}};

    const QString folder = QFileInfo(lockFilePath).absolutePath();
    if (!QDir().mkpath(folder))
        return {Result::Failed, QStringLiteral("Cannot create folder %1").arg(folder)};

    const QByteArray path = QFile::encodeName(lockFilePath);
    // O_NOFOLLOW: a symbolic link planted in place of the lock must not redirect the open.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {Result::Failed, describeErrno(errno)};

    // LOCK_NB makes a taken lock fail immediately with EWOULDBLOCK instead of waiting for the
    // holder to exit.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may overwrite errno.
        const int saved = errno;
        ::close(fd);
        if (saved == EWOULDBLOCK) return {Result::HeldElsewhere, {}};
        return {Result::Failed, describeErrno(saved)};
    }
    m_descriptor = fd;
    return {Result::Acquired, {}};
}

bool SingleInstanceLock::describe(const Holder& holder) {
    if (m_descriptor < 0) return false;
    // One value a line, each percent-encoded: a display or bus address holds no line break then.
    const QByteArray record = "pid=" + QByteArray::number(holder.pid) +
                              "\ndisplay=" + holder.display.toPercentEncoding() +
                              "\nbus=" + holder.busAddress.toPercentEncoding() + "\n";
    // Emptied first, or a shorter record would leave the tail of a longer old one behind it.
    if (::ftruncate(m_descriptor, 0) != 0) return false;
    qsizetype written = 0;
    while (written < record.size()) {
        // Writes at an explicit offset and continues after a partial write: if 25 of 40 bytes went
        // out, the next call writes 15 at offset 25.
        const ssize_t n =
            ::pwrite(m_descriptor, record.constData() + written, size_t(record.size() - written), written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

std::optional<SingleInstanceLock::Holder> SingleInstanceLock::holder(const QString& lockFilePath) {
    const RegularFile::Read read = RegularFile::read(lockFilePath, kHolderRecordMaxBytes);
    if (!read.ok()) return std::nullopt;
    Holder holder;
    bool hasPid = false;
    for (const QByteArray& line : read.bytes.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Skips lines with no key, including the empty piece after the final line break.
        if (equals <= 0) continue;
        const QByteArray key = line.left(equals), value = QByteArray::fromPercentEncoding(line.mid(equals + 1));
        if (key == "pid") holder.pid = value.toLongLong(&hasPid);
        else if (key == "display") holder.display = value;
        else if (key == "bus") holder.busAddress = value;
    }
    // A record without a valid process number is useless, and one naming this process is no other
    // copy.
    if (!hasPid || holder.pid <= 0 || holder.pid == ::getpid()) return std::nullopt;
    // A record left by a copy that has ended since (the lock is then held by one that wrote none).
    if (::kill(pid_t(holder.pid), 0) != 0 && errno != EPERM) return std::nullopt;
    return holder;
}
