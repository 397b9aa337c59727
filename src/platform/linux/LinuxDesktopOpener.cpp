/*
 * Opens addresses, folders and applications on the desktop through three routes: Qt's system
 * opener, `gio launch` for desktop entries, and programs started directly. Failures known at once
 * are returned, with an empty optional meaning that the start went through. How gio itself fared
 * is learned later on a waiting thread and reported through `launchFailed` on the application's
 * thread. Where a browser or file manager cannot be reached, the address goes to the system opener
 * instead.
 */
#include "platform/linux/LinuxDesktopOpener.h"

#include "platform/DesktopEntry.h"
#include "platform/DesktopExec.h"
#include "platform/RegularFile.h"
#include "platform/SpawnSetup.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "platform/Tools.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// When no gio is found the path stays empty, and `launchDesktopEntry` then answers `toolMissing`.
LinuxDesktopOpener::LinuxDesktopOpener(QString gio, QObject* parent)
    : DesktopOpener(parent),
      m_gio(gio.isEmpty() ? Tools::firstExecutable({"/usr/bin/gio", "/bin/gio"}) : std::move(gio)) {}

void LinuxDesktopOpener::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

// Empty when no applications folder holds the entry.
QString LinuxDesktopOpener::desktopEntryPath(const QString& desktopId) {
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
}

// An empty result only says that gio was started. If gio then fails or takes too long,
// `launchFailed` is emitted first and `afterFailure` runs after it.
std::optional<LaunchFailure> LinuxDesktopOpener::launchDesktopEntry(const QString& entry, const QString& argument,
                                                                    std::function<void()> afterFailure) {
    if (m_gio.isEmpty())
        return LaunchFailure{LaunchFailure::Reason::toolMissing, {}};
    // gio ends as soon as the application is started; its exit status tells whether it was. The
    // wait runs on a thread of its own within a time limit, and the application inherits no
    // descriptor of ours (its output goes where gio's goes: nowhere).
    const QByteArray program = QFile::encodeName(m_gio);
    const QByteArray entryArg = QFile::encodeName(entry);
    const QByteArray argumentArg = argument.toUtf8();
    // The pointers lead into the byte arrays above, which must live until the spawn call has
    // returned.
    std::vector<char*> argv{const_cast<char*>(program.constData()), const_cast<char*>("launch"),
                            const_cast<char*>(entryArg.constData()), const_cast<char*>(argumentArg.constData()),
                            nullptr};
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return LaunchFailure{LaunchFailure::Reason::cannotStart, m_gio};
    pid_t pid = 0;
    int spawnError = 0;
    {
        // The inner block ends the setup before the descriptor it was given is closed.
        SpawnSetup setup(devNull);
        spawnError = posix_spawn(&pid, program.constData(), setup.actions(), setup.attributes(), argv.data(), environ);
    }
    ::close(devNull);
    // posix_spawn returns its error number instead of setting errno.
    if (spawnError != 0) return LaunchFailure{LaunchFailure::Reason::cannotStart, m_gio};

    // The thread is detached and may outlive the opener. It therefore carries copies and a guarded
    // pointer, which is looked at only back on the application's thread.
    QPointer<LinuxDesktopOpener> self(this);
    const QString name = QFileInfo(entry).fileName();
    const int limitMs = m_launchLimitMs;
    std::thread([self, pid, name, entry, argument, afterFailure, limitMs] {
        std::optional<LaunchFailure> failure;
        int status = 0;
        // Counts the sleeps, not the clock: a limit of 1000 gives checks at 0, 20 and so on up to
        // 1000, then the kill.
        for (int waited = 0;; waited += 20) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                // Death by a signal has no exit status and is reported as -1.
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    failure = LaunchFailure{LaunchFailure::Reason::launcherFailed, name,
                                            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
                break;
            }
            // The child can no longer be waited for, so its outcome is unknown and no failure is
            // reported.
            if (done < 0 && errno != EINTR) break;
            if (waited >= limitMs) {
                ::kill(pid, SIGKILL);
                // The killed child is still collected, or it would remain as a zombie.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
                failure = LaunchFailure{LaunchFailure::Reason::launcherTimedOut, name};
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!failure) return;
        // Posted to the application object, since the opener may already be gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, entry, argument, failure, afterFailure] {
                // Also skips `afterFailure`, whose callback from `openUrlWithApplication` uses the
                // opener.
                if (!self) return;
                emit self->launchFailed(entry, argument, *failure);
                if (afterFailure) afterFailure();
            },
            Qt::QueuedConnection);
    }).detach();
    return std::nullopt;
}

// Takes the first installed entry for which gio starts. A later failure of gio does not try the
// next id but opens the address with the system opener; false means that nothing was started and
// the address is left to the caller.
bool LinuxDesktopOpener::openUrlWithApplication(const QStringList& desktopIds, const QUrl& url) {
    for (const QString& id : desktopIds) {
        const QString entry = desktopEntryPath(id);
        // A browser gio cannot start after all leaves the address to the system opener.
        if (!entry.isEmpty() && !launchDesktopEntry(entry, url.toString(), [this, url] { openUrl(url); })) return true;
    }
    return false;
}

std::optional<LaunchFailure> LinuxDesktopOpener::openFolderWithApplication(const QString& application,
                                                                     const QString& folder) {
    const QFileInfo info(application);
    if (!info.exists())
        return LaunchFailure{LaunchFailure::Reason::noSuchApplication, application};
    // A desktop entry is checked before the executable test, as it is launched through gio and
    // need not be executable.
    if (application.endsWith(QLatin1String(".desktop"))) return launchDesktopEntry(application, folder);
    if (!info.isFile() || !info.isExecutable())
        return LaunchFailure{LaunchFailure::Reason::notAProgram, application};
    // The folder is both the only argument and the working directory.
    if (!QProcess::startDetached(info.absoluteFilePath(), {folder}, folder))
        return LaunchFailure{LaunchFailure::Reason::cannotStart, application};
    return std::nullopt;
}

// Reads and expands the entry here instead of handing it to gio, which allows several targets and
// a working directory. `entry` is an absolute path or a desktop id to look up.
std::optional<LaunchFailure> LinuxDesktopOpener::launchEntry(const QString& entry, const QStringList& targets,
                                                             const QString& folder) {
    const QString path = entry.startsWith(u'/') ? entry : desktopEntryPath(entry);
    if (path.isEmpty()) return LaunchFailure{LaunchFailure::Reason::noSuchApplication, entry};
    const RegularFile::Read read = RegularFile::read(path, kMaxDesktopEntryBytes);
    if (!read.ok()) return LaunchFailure{LaunchFailure::Reason::noSuchApplication, entry};
    const std::optional<DesktopEntry> parsed = DesktopEntry::parse(read.bytes);
    if (!parsed || parsed->hidden() || !parsed->isApplication())
        return LaunchFailure{LaunchFailure::Reason::notAProgram, entry};
    const QString name = parsed->name().isEmpty() ? QFileInfo(path).completeBaseName() : parsed->name();
    // An entry can outlast its program; TryExec names the one that must be present.
    if (!XdgApplicationDirectory::tryExecFound(parsed->string(QStringLiteral("TryExec"))))
        return LaunchFailure{LaunchFailure::Reason::noSuchApplication, name};
    const auto argv = DesktopExec::expand(parsed->exec(), targets, {name, parsed->icon(), path});
    if (!argv) return LaunchFailure{LaunchFailure::Reason::notAProgram, entry};
    // A bare program name is searched for in PATH, an absolute one is taken as it stands.
    const QString program = argv->first().startsWith(u'/') ? argv->first() : QStandardPaths::findExecutable(argv->first());
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return LaunchFailure{LaunchFailure::Reason::noSuchApplication, argv->first()};
    if (!QProcess::startDetached(program, argv->mid(1), folder))
        return LaunchFailure{LaunchFailure::Reason::cannotStart, name};
    return std::nullopt;
}

// Asks the file manager service without blocking; with no bus or an error reply, the folder is
// opened as an address instead.
void LinuxDesktopOpener::showFolder(const QString& folder) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowFolders");
    call << QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    // Owned by the opener, so a reply arriving after its destruction calls nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) openUrl(QUrl::fromLocalFile(folder));
    });
}
