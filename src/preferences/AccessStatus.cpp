/*
 * Runs access and folder checks through a background runner and brings their results back to the
 * main thread as queued calls. AccessStatusReader keeps one set of statuses and folds refreshes
 * asked for during a check into one more run, while FolderChecks keeps an entry per project id.
 * Both expect to be called on the main thread: the background work gets copies of what it needs,
 * plus a guarded pointer that is tested only once back there.
 */
#include "preferences/AccessStatus.h"

#include "core/Localization.h"
#include "platform/AccessProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

BackgroundRunner orPool(BackgroundRunner run) {
    if (run) return run;
    return [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
}

// Hands a result back to the main thread; dropped when the receiver has gone.
template <typename T, typename F>
void backOnMain(QPointer<T> receiver, F apply) {
    // The application object is the call's context, so the worker never has to dereference the
    // receiver, which may be destroyed meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [receiver, apply = std::move(apply)]() mutable {
            if (receiver) apply(receiver.data());
        },
        Qt::QueuedConnection);
}

}  // namespace

AccessStatusReader::AccessStatusReader(AccessProbe* probe, BackgroundRunner runInBackground, QObject* parent)
    : QObject(parent), m_probe(probe), m_run(orPool(std::move(runInBackground))) {}

void AccessStatusReader::refresh() {
    // Three calls during one check still cause a single further run, since the flag only remembers
    // that something was asked.
    if (m_checking) {
        m_again = true;
        return;
    }
    m_checking = true;
    emit changed();
    // Copied out because the work may run after this reader is gone; the probe itself has to
    // outlive the work.
    AccessProbe* probe = m_probe;
    QPointer<AccessStatusReader> self(this);
    m_run([probe, self] {
        AccessStatuses read;
        read.windowAccess = probe && probe->windowAccess();
        read.inputMonitoring = probe && probe->inputMonitoring();
        read.notifications = probe && probe->notificationServer();
        backOnMain(self, [read](AccessStatusReader* reader) { reader->apply(read); });
    });
}

void AccessStatusReader::apply(const AccessStatuses& statuses) {
    m_statuses = statuses;
    // Cleared before refresh() below, which would otherwise take the check as still running and
    // only set m_again.
    m_checking = false;
    if (m_again) {
        m_again = false;
        refresh();  // emits changed() itself
        return;
    }
    emit changed();
}

std::optional<QString> ProjectFolderCheck::readError(const QString& path) {
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else if (DIR* dir = ::fdopendir(fd)) {
        // readdir returns null both at the end of the folder and on failure; only errno tells them
        // apart, so it is cleared first.
        errno = 0;
        if (!::readdir(dir)) error = errno;
        ::closedir(dir);
    } else {
        // A failed fdopendir leaves the descriptor with us, while closedir closes it in the branch
        // above. The error is saved before close can change errno.
        error = errno;
        ::close(fd);
    }
    if (error == 0) return std::nullopt;
    if (error == ENOENT || error == ENOTDIR)
        return locDirect(QString::fromUtf8("Folder projektu zmienił lokalizację. Wskaż go ponownie w aplikacji."),
                         "Project folder location has changed. Select it again in the application.");
    return qt_error_string(error);
}

FolderChecks::FolderChecks(std::function<QList<Project>()> currentProjects, BackgroundRunner runInBackground,
                           QObject* parent)
    : QObject(parent), m_projects(std::move(currentProjects)), m_run(orPool(std::move(runInBackground))) {}

std::optional<FolderCheck> FolderChecks::entry(const QUuid& id) const {
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd()) return std::nullopt;
    return *it;
}

bool FolderChecks::isChecking(const QUuid& id) const {
    const auto it = m_entries.constFind(id);
    return it != m_entries.constEnd() && it->state == FolderCheck::State::checking;
}

void FolderChecks::verify(const Project& project) {
    if (isChecking(project.id)) return;
    m_entries.insert(project.id, FolderCheck{});
    emit changed();
    const QUuid id = project.id;
    const QString path = project.path;
    const std::optional<QByteArray> bookmark = project.folderBookmark;
    QPointer<FolderChecks> self(this);
    m_run([self, id, path, bookmark] {
        const std::optional<QString> error = ProjectFolderCheck::readError(path);
        backOnMain(self, [id, path, bookmark, error](FolderChecks* checks) {
            bool unchanged = false;
            for (const Project& p : checks->m_projects())
                unchanged |= p.id == id && p.path == path && p.folderBookmark == bookmark;
            // If the path went from /a to /b during the check, the outcome for /a is dropped and
            // the id has no entry until verify() is called again.
            if (!unchanged) {
                checks->m_entries.remove(id);
            } else {
                FolderCheck result;
                result.state = error ? FolderCheck::State::failed : FolderCheck::State::readable;
                result.error = error.value_or(QString());
                result.at = QDateTime::currentDateTime();
                checks->m_entries.insert(id, result);
            }
            emit checks->changed();
        });
    });
}

void FolderChecks::forget(const QUuid& id) {
    // Removing an unknown id changes nothing, so no signal is sent for it.
    if (m_entries.remove(id)) emit changed();
}
