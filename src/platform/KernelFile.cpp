/*
 * Collects a file in chunks of up to 8192 bytes until a read gives nothing or fails, keeping what
 * came before a failure.
 */
#include "platform/KernelFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

QByteArray KernelFile::read(const QString& path, qsizetype limit) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    QByteArray out;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, n);
        if (out.size() >= limit) break;
    }
    ::close(fd);
    return out;
}
