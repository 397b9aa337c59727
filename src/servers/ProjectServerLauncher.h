#pragma once

#include "core/Project.h"
#include "servers/ProjectCommandLauncher.h"
#include "servers/ServerControl.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class PortScan;

// Starts and stops the projects' own servers and keeps what each start and stop said. Reads the
// scan's listeners and identities and asks it for a new scan after every settled start, stop and
// exit. Lives on the main thread; launches, look-ups and waits run on the thread pool.
class ProjectServerLauncher : public QObject {
    Q_OBJECT
public:
    explicit ProjectServerLauncher(PortScan& scan, QObject* parent = nullptr);
    ~ProjectServerLauncher() override;

    // Published state.
    const QSet<QUuid>& busyProjects() const { return m_busyProjects; }
    const QHash<QUuid, QString>& projectMessages() const { return m_projectMessages; }
    // Why the project's last launch did not get the user's shell environment; kept until its next start.
    const QHash<QUuid, QString>& launchNotes() const { return m_launchNotes; }
    const QSet<QUuid>& projectErrors() const { return m_projectErrors; }
    const QSet<QUuid>& folderAccessIssues() const { return m_folderAccessIssues; }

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

signals:
    void changed();

private:
    struct StartOutcome {
        enum class Kind { AlreadyRunning, Failed, Launched } kind = Kind::Failed;
        QString text;
        std::shared_ptr<OwnedServer> server;
        QString note = {};
        ProjectCommandLauncher::Failure failure = ProjectCommandLauncher::Failure::none;
    };
    static StartOutcome runStart(const ServerControl& control, const Launcher& launcher, const Project& project);
    // `launchedSince`: the start tick of the project's last launch, while no stop has followed it.
    static std::optional<QString> runStop(const ServerControl& control, const std::shared_ptr<OwnedServer>& server,
                                          const Project& project,
                                          const std::optional<ServerControl::Identity>& matched,
                                          std::optional<quint64> launchedSince);
    void applyStart(const Project& project, const StartOutcome& outcome, std::function<void()> done);
    void settleStart(const Project& project, const std::shared_ptr<OwnedServer>& server, std::function<void()> done);
    void didExit(const QUuid& id, const std::shared_ptr<OwnedServer>& server);
    void failProject(const QUuid& id, const QString& text, bool accessFailure);

    PortScan& m_scan;
    QSet<QUuid> m_busyProjects;               // a start or stop of the project runs
    QHash<QUuid, QString> m_projectMessages;  // latest start or stop text per project
    QHash<QUuid, QString> m_launchNotes;
    QSet<QUuid> m_projectErrors;              // the project's last start or stop failed
    QSet<QUuid> m_folderAccessIssues;         // that failure was a folder-access denial
    QHash<QUuid, std::shared_ptr<OwnedServer>> m_runningProcesses;  // launched, not yet ended or stopped
    QSet<QUuid> m_stoppingProjects;  // their exits produce no message: the stop reports
    // The kernel start tick of each project's last launch, kept after the launched process ended
    // (a server that daemonised) until a stop succeeds.
    QHash<QUuid, quint64> m_launchTicks;
    Launcher m_launcher;
};
