#pragma once

#include "core/ActivePortProcess.h"
#include "core/Project.h"
#include "platform/KernelSockets.h"
#include "servers/ListeningLine.h"
#include "servers/ProjectCommandLauncher.h"
#include "servers/ServerControl.h"
#include "servers/SocketOwnerCache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// Keeps the list of development servers listening on TCP ports and stops them safely.
// Lives on the main thread; every process look-up, signal and wait runs on the thread pool and
// comes back here with a generation number.
class ProcessManager : public QObject {
    Q_OBJECT
public:
    // The machine's own tools and processes.
    explicit ProcessManager(QObject* parent = nullptr);
    // Listeners from lsof alone.
    ProcessManager(std::shared_ptr<ProcessRunner> runner, const Tools& tools, QObject* parent = nullptr);
    // Listeners from the kernel's socket list, lsof only where the kernel cannot be asked.
    ProcessManager(std::shared_ptr<ProcessRunner> runner, const Tools& tools, std::shared_ptr<KernelSockets> kernel,
                   QObject* parent = nullptr);
    ~ProcessManager() override;

    // Published state.
    const QList<ActivePortProcess>& devProcesses() const { return m_devProcesses; }
    const QSet<QUuid>& busyProjects() const { return m_busyProjects; }
    const QHash<QUuid, QString>& projectMessages() const { return m_projectMessages; }
    // Why the project's last launch did not get the user's shell environment; kept until its next start.
    const QHash<QUuid, QString>& launchNotes() const { return m_launchNotes; }
    const QSet<QUuid>& projectErrors() const { return m_projectErrors; }
    const QSet<QUuid>& folderAccessIssues() const { return m_folderAccessIssues; }
    const QHash<qint32, QString>& processMessages() const { return m_processMessages; }
    const QSet<qint32>& busyPIDs() const { return m_busyPIDs; }
    const std::optional<QString>& scanError() const { return m_scanError; }

    // Starts a scan, or asks for exactly one more when a scan is in flight. Returns at once.
    void scanActivePorts();
    bool isScanning() const { return m_scanning; }

    // Stops a listed listener, provided it is still the process the last scan saw. Returns at
    // once; `done` runs on the main thread when the outcome is in processMessages (not at all when
    // the pid is already being stopped).
    void stopProcess(const ActivePortProcess& listener, std::function<void()> done = {});

    // Starts a project's server command unless a start or stop of it runs, the server it launched
    // still runs, or a listener in its folder already holds its port. Returns at once: false when
    // refused (nothing changes, `done` never runs), else true and `done` runs on the main thread
    // when the start has settled.
    bool startProject(const Project& project, std::function<void()> done = {});
    // Stops what can be shown to be the project's own: the server it launched with its
    // descendants, the launcher tree of the matched listener, and the user's listeners on the
    // port working in the project folder. Returns at once: false when refused because a start or
    // stop of the project runs (`done` never runs), else true and `done` runs on the main thread
    // when the stop has settled, with projectErrors() holding the id exactly when it failed.
    bool stopProject(const Project& project, std::function<void()> done = {});
    // The server the program launched for the project still runs.
    bool hasLaunchedProject(const QUuid& id) const;

    // The hub's own marks on a project (folder reselected, editor failed, status seen running).
    void setProjectMessage(const QUuid& id, const std::optional<QString>& message);
    void setProjectError(const QUuid& id, bool failed);
    void setFolderAccessIssue(const QUuid& id, bool denied);

    // How a project's command is launched; tests hand in their own.
    using Launcher =
        std::function<ProjectCommandLauncher::Result(const ServerControl&, const Project&, const QString&)>;
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

    // Called on the main thread after every scan that published a listener list.
    std::function<void()> onScanCompleted;

    // lsof's default column output to rows; starts no process.
    static QList<ActivePortProcess> parseLsofOutput(const QString& output);
    // The development listeners among lsof-style lines, in the order the scan publishes them.
    static QList<ActivePortProcess> devListeners(const QList<ListeningLine>& lines);
    static bool isTargetDevPortOrCommand(const QString& lowerCommand, int port);

    // The one control this manager and the project start and stop share.
    const std::shared_ptr<ServerControl>& control() const { return m_control; }

signals:
    void changed();

private:
    struct ScanResult {
        std::optional<QList<ActivePortProcess>> listeners;
        QHash<qint32, ServerControl::Identity> identities;
        std::optional<QString> error;
    };
    static ScanResult runScan(const ServerControl& control, ServerControl::IdentityCache& identities,
                              KernelSockets* kernel, SocketOwnerCache& owners);
    static ScanResult lsofListing(const ServerControl& control);
    static QString stopOutcome(const ServerControl& control, const ActivePortProcess& listener,
                               const std::optional<ServerControl::Identity>& expected);
    void applyScan(quint64 generation, ScanResult result);

    struct StartOutcome {
        enum class Kind { AlreadyRunning, Failed, Launched } kind = Kind::Failed;
        QString text;
        std::shared_ptr<OwnedServer> server;
        QString note = {};
    };
    static StartOutcome runStart(const ServerControl& control, const Launcher& launcher, const Project& project);
    static std::optional<QString> runStop(const ServerControl& control, const std::shared_ptr<OwnedServer>& server,
                                          const Project& project,
                                          const std::optional<ServerControl::Identity>& matched);
    void applyStart(const Project& project, const StartOutcome& outcome, std::function<void()> done);
    void settleStart(const Project& project, const std::shared_ptr<OwnedServer>& server, std::function<void()> done);
    void didExit(const QUuid& id, const std::shared_ptr<OwnedServer>& server);
    void failProject(const QUuid& id, const QString& text, bool accessFailure);

    std::shared_ptr<ServerControl> m_control;
    std::shared_ptr<ServerControl::IdentityCache> m_identityCache;
    std::shared_ptr<KernelSockets> m_kernel;  // null: lsof only
    std::shared_ptr<SocketOwnerCache> m_socketOwners;

    QList<ActivePortProcess> m_devProcesses;
    QSet<QUuid> m_busyProjects;               // a start or stop of the project runs
    QHash<QUuid, QString> m_projectMessages;  // latest start or stop text per project
    QHash<QUuid, QString> m_launchNotes;
    QSet<QUuid> m_projectErrors;              // the project's last start or stop failed
    QSet<QUuid> m_folderAccessIssues;         // that failure was a folder-access denial
    QHash<qint32, QString> m_processMessages;
    QSet<qint32> m_busyPIDs;
    std::optional<QString> m_scanError;

    QHash<qint32, ServerControl::Identity> m_scannedIdentities;
    QHash<QUuid, std::shared_ptr<OwnedServer>> m_runningProcesses;  // launched, not yet ended or stopped
    QSet<QUuid> m_stoppingProjects;  // their exits produce no message: the stop reports
    Launcher m_launcher;
    bool m_scanning = false;
    bool m_rescanRequested = false;
    quint64 m_scanGeneration = 0;
};
