#pragma once

#include <QByteArray>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace KernelFiles {

// What one read of a kernel file may take.
inline constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;

// A whole /proc or /sys file with plain reads: they report size 0, so read until the end, and
// the toolkit's file class would ask for the file's status twice per file.
inline std::optional<QByteArray> readAll(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, n);
        if (data.size() > kMaxBytes) break;
    }
    ::close(fd);
    return data;
}

}  // namespace KernelFiles
