#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

Read read(const QString& path, qint64 maxBytes) {
    Read result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.status = errno == ENOENT ? Status::missing : Status::unreadable;
        result.error = QString::fromLocal8Bit(strerror(errno));
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.status = Status::unreadable;
        result.error = QString::fromLocal8Bit(strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        result.status = Status::notRegular;
    } else if (st.st_size > maxBytes) {
        result.status = Status::tooLarge;
    } else {
        // The size may change while reading: never take more than the limit.
        QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        qsizetype total = 0;
        for (;;) {
            if (total == bytes.size()) {
                if (total > maxBytes) break;
                bytes.resize(std::min<qsizetype>(total * 2 + 1, qsizetype(maxBytes) + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.status = Status::unreadable;
                result.error = QString::fromLocal8Bit(strerror(errno));
                break;
            }
            if (n == 0) break;
            total += n;
        }
        if (result.status != Status::unreadable) {
            bytes.resize(total);
            result.status = total > maxBytes ? Status::tooLarge : Status::ok;
            if (result.ok()) result.bytes = bytes;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace RegularFile
