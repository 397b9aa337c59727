#include "app/SingleInstanceLock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
QString describeErrno(int error) { return QString::fromLocal8Bit(std::strerror(error ? error : EIO)); }
}  // namespace

SingleInstanceLock::~SingleInstanceLock() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire(const QString& lockFilePath) {
    if (m_descriptor >= 0) return {Result::Acquired, {}};

    const QString folder = QFileInfo(lockFilePath).absolutePath();
    if (!QDir().mkpath(folder))
        return {Result::Failed, QStringLiteral("Cannot create folder %1").arg(folder)};

    const QByteArray path = QFile::encodeName(lockFilePath);
    // O_NOFOLLOW: a symbolic link planted in place of the lock must not redirect the open.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {Result::Failed, describeErrno(errno)};

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        if (saved == EWOULDBLOCK) return {Result::HeldElsewhere, {}};
        return {Result::Failed, describeErrno(saved)};
    }
    m_descriptor = fd;
    return {Result::Acquired, {}};
}
