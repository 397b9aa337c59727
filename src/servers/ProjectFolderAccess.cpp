#include "servers/ProjectFolderAccess.h"

#include "core/Localization.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString openFailure(const QString& path, int error) {
    return locDirect("Nie można otworzyć folderu %1: %2.", "Could not open folder %1: %2.")
        .arg(path, QString::fromLocal8Bit(strerror(error)));
}

}  // namespace

ProjectFolderAccess::~ProjectFolderAccess() {
    if (m_fd >= 0) ::close(m_fd);
}

ProjectFolderAccess::Opened ProjectFolderAccess::open(const Project& project) {
    const QString path = QDir::cleanPath(project.path);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return {nullptr, openFailure(path, error), error == ENOENT || error == ENOTDIR};
    }
    std::shared_ptr<ProjectFolderAccess> access(new ProjectFolderAccess(path, fd));

    // The listing itself is the probe: a folder that opens may still refuse to be read. Its own
    // descriptor is close-on-exec too, or a command launched meanwhile would inherit the folder.
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return {nullptr, openFailure(path, errno)};
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        ::close(listing);
        return {nullptr, openFailure(path, error)};
    }
    errno = 0;
    while (::readdir(dir)) {
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return {nullptr, openFailure(path, error)};
    return {access, {}};
}

QString ProjectFolderAccess::failureText() {
    // The folder's permissions or its mount are what keeps it unreadable here; choosing it again
    // helps only once that is fixed.
    return locDirect(QString::fromUtf8("Nie można odczytać folderu projektu. Sprawdź uprawnienia folderu i to, czy jego "
                                       "dysk jest zamontowany, a potem wskaż folder ponownie."),
                     "Unable to read project folder. Check the folder's permissions and that its disk is mounted, "
                     "then select the folder again.");
}

QString ProjectFolderAccess::missingText() {
    return locDirect(QString::fromUtf8("Folder projektu zniknął (przeniesiony, usunięty lub dysk odłączony). Wskaż folder "
                                       "ponownie."),
                     "The project folder is gone (moved, deleted or its disk unmounted). Choose the folder again.");
}
