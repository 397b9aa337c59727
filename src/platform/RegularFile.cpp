#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

void setError(Read& result) {
    result.status = Status::unreadable;
    result.error = QString::fromLocal8Bit(strerror(errno));
}

// Opens the path without blocking and, when it is a regular file within the limit, hands its
// descriptor and size to `body`, which reads it.
template <typename Body>
Read withRegularFile(const QString& path, qint64 maxBytes, Body body) {
    Read result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const bool missing = errno == ENOENT;
        setError(result);
        if (missing) result.status = Status::missing;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) setError(result);
    else if (!S_ISREG(st.st_mode)) result.status = Status::notRegular;
    else if (st.st_size > maxBytes) result.status = Status::tooLarge;
    else body(fd, qint64(st.st_size), result);
    ::close(fd);
    return result;
}

// Reads what is left up to `buffer`'s end; -1 on an error (set in `result`), 0 at the end.
qsizetype readSome(int fd, char* data, qsizetype room, Read& result) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(room));
        if (n >= 0) return qsizetype(n);
        if (errno == EINTR) continue;
        setError(result);
        return -1;
    }
}

}  // namespace

Read read(const QString& path, qint64 maxBytes) {
    return withRegularFile(path, maxBytes, [&](int fd, qint64 size, Read& result) {
        // The size may change while reading: never take more than the limit.
        QByteArray bytes(qsizetype(size) + 1, Qt::Uninitialized);
        qsizetype total = 0;
        for (;;) {
            if (total == bytes.size()) {
                if (total > maxBytes) break;
                bytes.resize(std::min<qsizetype>(total * 2 + 1, qsizetype(maxBytes) + 1));
            }
            const qsizetype n = readSome(fd, bytes.data() + total, bytes.size() - total, result);
            if (n < 0) return;
            if (n == 0) break;
            total += n;
        }
        bytes.resize(total);
        result.status = total > maxBytes ? Status::tooLarge : Status::ok;
        if (result.ok()) result.bytes = bytes;
    });
}

Read readInPieces(const QString& path, qint64 maxBytes, qsizetype pieceBytes,
                  const std::function<void(QByteArrayView)>& take) {
    return withRegularFile(path, maxBytes, [&](int fd, qint64, Read& result) {
        QByteArray buffer(std::max<qsizetype>(pieceBytes, 1), Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const qsizetype n = readSome(fd, buffer.data(), buffer.size(), result);
            if (n < 0) return;
            if (n == 0) break;
            total += n;
            // The file grew past the limit while it was read.
            if (total > maxBytes) {
                result.status = Status::tooLarge;
                return;
            }
            take(QByteArrayView(buffer.constData(), n));
        }
        result.status = Status::ok;
    });
}

}  // namespace RegularFile
