#include "platform/StaleTemporaryFiles.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StaleTemporaryFiles {
namespace {

bool isTemplateTail(const QByteArray& tail) {
    if (tail.size() != 6) return false;
    for (const char c : tail)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

}  // namespace

QStringList remove(const QString& folder, const QString& prefix, std::chrono::system_clock::time_point now,
                   std::chrono::seconds minimumAge) {
    QStringList removed;
    const QByteArray start = QFile::encodeName(prefix);
    if (start.isEmpty() || start.contains('/')) return removed;
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return removed;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return removed;
    }
    const auto latest = std::chrono::system_clock::to_time_t(now - minimumAge);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(start) || !isTemplateTail(name.mid(start.size()))) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (st.st_mtime > latest) continue;
        // unlinkat never follows a link: swapped in meanwhile, only that name would go.
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) removed << QFile::decodeName(name);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace StaleTemporaryFiles
