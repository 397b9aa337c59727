#pragma once

#include "platform/KernelSockets.h"
#include "platform/ProcessRunner.h"
#include "platform/Tools.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

// Looks at and stops the processes behind local development servers, through the kernel's
// process files and socket list (lsof only where no kernel was given or it cannot be asked).
// Every operation blocks (it may sleep): call it from background tasks only.
// A process is signalled only while it is still the very process that was chosen (same pid,
// owner and kernel start tick), and never when it belongs to another user. A look-up that fails
// (/proc unreadable) is reported with its cause, never taken for "no such process".
class ServerControl {
public:
    // One process at one moment: a reused pid never equals the identity of the process before it.
    struct Identity {
        qint32 pid = 0;
        quint32 owner = 0;
        quint64 started = 0;  // the kernel's start time in clock ticks since boot (field 22 of stat)
        bool operator==(const Identity&) const = default;
    };

    // Who listens on one TCP port.
    struct PortListeners {
        QList<qint32> pids;           // the listeners whose descriptors could be read
        bool unseenListener = false;  // the kernel lists a listening socket no readable process holds
        std::optional<QString> error; // the look itself failed: the port state is unknown
        bool taken() const { return !pids.isEmpty() || unseenListener; }
    };

    // Identities read together.
    struct Identities {
        QHash<qint32, Identity> values;
        bool failed = false;  // /proc could not be read
        QString failure;      // why, when failed
    };

    static constexpr int kListingTimeoutMs = 10000;

    ServerControl(std::shared_ptr<ProcessRunner> runner, Tools tools, std::shared_ptr<KernelSockets> kernel = nullptr);

    ProcessRunner& runner() const { return *m_runner; }
    const Tools& tools() const { return m_tools; }

    // Absent when the process is gone, and when the look failed: then `failure` (when given)
    // receives the cause.
    std::optional<Identity> identity(qint32 pid, QString* failure = nullptr) const;
    // The identity of a child this program started and has not reaped yet: its pid cannot have
    // been reused, so the kernel's start tick is enough and its status file is not read.
    std::optional<Identity> childIdentity(qint32 pid) const;
    // Identities of several pids; pids that cannot be read are missing. Failed only when /proc
    // itself cannot be read.
    Identities identities(const QList<qint32>& pids) const;
    // The same from each pid's own /proc files (stat: state and start tick; status: effective
    // uid), starting no program (ps reads the files of every process of the machine and took
    // seconds on a loaded one). Gone and zombie processes are missing.
    QHash<qint32, Identity> kernelIdentities(const QList<qint32>& pids) const;
    // Full command lines and working directories, from the kernel's process files (what ps and
    // lsof print, without starting either); unreadable ones are missing.
    QHash<qint32, QString> commandLines(const QList<qint32>& pids) const;
    QHash<qint32, QString> workingDirectories(const QList<qint32>& pids) const;
    // The kernel's process names (/proc/<pid>/comm, at most 15 bytes); unreadable ones are missing.
    QHash<qint32, QString> processNames(const QList<qint32>& pids) const;
    // The name a listener is shown by: the kernel's process name, completed from the command
    // line where the kernel cut it; lsof's column (cut, with \xNN escapes undone) only when the
    // kernel gave no name.
    static QString displayName(const QString& lsofColumn, const std::optional<QString>& processName,
                               const QString& commandLine);
    std::optional<QString> cwd(qint32 pid) const;
    // The kernel's start tick of a process; absent when /proc cannot tell.
    std::optional<quint64> startTicks(qint32 pid) const;

    // All descendants of pid, later generations first; the pid itself excluded. Empty with
    // `failure` set when the processes could not be listed.
    QList<Identity> descendants(qint32 pid, QString& failure) const;
    // Absent on success, else the text to show.
    std::optional<QString> stop(const QList<Identity>& targets) const;
    // What a stop reports when it could not tell whether its targets still live.
    static QString unconfirmedStopText(const std::optional<QString>& cause = std::nullopt);
    // What a stop reports when a look-up failed before any signal was sent.
    static QString lookupFailedText(const QString& cause);
    // A listener of another user is never stopped, whoever runs the program.
    static QString otherUserText(quint32 owner);
    // Who listens on the port, from the kernel's socket list and the processes' descriptors, as
    // the scan reads them: a stop starts no process. Without a kernel that can be asked, the
    // kernel's tables tell whether anything listens, lsof who (run only then).
    PortListeners listeners(int port) const;

    // The launcher above pid working in the project; `failure` set when a look-up failed.
    std::optional<Identity> projectLauncher(qint32 pid, const QString& projectPath, QString& failure) const;
    QList<Identity> projectTargets(qint32 listener, const QString& projectPath, QString& failure) const;

    // Pure parts.
    static QList<Identity> ancestorsFirst(const QList<Identity>& targets,
                                          const QHash<qint32, qint32>& parentByPID);
    static bool belongs(const QString& path, const QString& projectPath);
    // The same test on paths already passed through resolvedPath(), for callers that compare
    // many pairs and resolve each path once.
    static bool belongsResolved(const QString& resolved, const QString& resolvedProject);
    // Cleaned, with symbolic links resolved when the path exists.
    static QString resolvedPath(const QString& path);
    static bool isProjectLauncher(const QString& commandLine);
    static bool mayLeaveComposeContainersRunning(const QString& command);
    // The sh script (bash, zsh and dash read it alike) that runs a project's own command in its
    // folder: enters the folder (or prints the access marker, writes a line to the status
    // descriptor and exits 72), closes the status descriptor, picks the project's
    // Node and virtual environment, exports the variables whose names are shell names, then runs
    // the command as given.
    static QString launchScript(const QString& path, const QString& command,
                                const QMap<QString, QString>& variables);
    // 'text' for the shell: nothing inside single quotes is special.
    static QString shellQuoted(const QString& text);

    // Lines of "pid ppid", as `ps -axo pid=,ppid=` prints them.
    static QList<QPair<qint32, qint32>> parseProcessListing(const QString& output);
    // /proc/<pid>/cmdline: arguments separated by NUL bytes.
    static QString parseCommandLine(const QByteArray& cmdline);
    // /proc/<pid>/stat: the start time in clock ticks (22nd field).
    static std::optional<quint64> parseStartTicks(const QByteArray& stat);
    // /proc/<pid>/stat: the parent (4th field).
    static std::optional<qint32> parseParent(const QByteArray& stat);
    // /proc/<pid>/stat: the state letter (3rd field).
    static std::optional<char> parseState(const QByteArray& stat);
    // Ports in the LISTEN state in /proc/net/tcp or /proc/net/tcp6.
    static QSet<int> parseKernelListeningPorts(const QString& table);

private:
    // False with `failure` set when /proc cannot be read (the program's own entry is missing).
    bool procReadable(QString& failure) const;
    std::optional<qint32> parentOf(qint32 pid) const;
    // Every process and its parent, from /proc; absent with `failure` set when it cannot be read.
    std::optional<QList<QPair<qint32, qint32>>> processListing(QString& failure) const;
    // Whether the kernel's TCP tables list a listening socket on the port; absent when they
    // cannot be read.
    std::optional<bool> kernelListens(int port) const;
    bool mayIdentify(qint32 pid) const;
    // The holders of the port's sockets among every process's descriptors.
    PortListeners kernelListeners(int port, const QList<KernelSockets::Listener>& sockets) const;

    std::shared_ptr<ProcessRunner> m_runner;
    Tools m_tools;
    std::shared_ptr<KernelSockets> m_kernel;  // null: /proc/net tables and lsof
};
