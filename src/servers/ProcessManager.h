#pragma once

#include "servers/PortScan.h"
#include "servers/ProjectServerLauncher.h"

#include <QObject>
#include <memory>

// The hub's one handle on listening servers: the port scan (`PortScan`) and the projects' own
// servers (`ProjectServerLauncher`) over one process control, with their changes as one signal.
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

    PortScan& scan() const { return *m_scan; }
    ProjectServerLauncher& servers() const { return *m_servers; }

    // The scan's state and actions.
    const QList<ActivePortProcess>& devProcesses() const { return m_scan->devProcesses(); }
    const QHash<qint32, QString>& processMessages() const { return m_scan->processMessages(); }
    const QSet<qint32>& busyPIDs() const { return m_scan->busyPIDs(); }
    const std::optional<QString>& scanError() const { return m_scan->scanError(); }
    void scanActivePorts(PortScan::Handover handover = PortScan::Handover::Always) { m_scan->scanActivePorts(handover); }
    bool isScanning() const { return m_scan->isScanning(); }
    void stopProcess(const ActivePortProcess& listener, std::function<void()> done = {}) {
        m_scan->stopProcess(listener, std::move(done));
    }
    const std::shared_ptr<ServerControl>& control() const { return m_scan->control(); }
    static QList<ActivePortProcess> parseLsofOutput(const QString& output) { return PortScan::parseLsofOutput(output); }
    static QList<ActivePortProcess> devListeners(const QList<ListeningLine>& lines) {
        return PortScan::devListeners(lines);
    }
    static bool isTargetDevPortOrCommand(const QString& lowerCommand, int port) {
        return PortScan::isTargetDevPortOrCommand(lowerCommand, port);
    }

    // The project servers' state and actions.
    const QSet<QUuid>& busyProjects() const { return m_servers->busyProjects(); }
    const QHash<QUuid, QString>& projectMessages() const { return m_servers->projectMessages(); }
    const QHash<QUuid, QString>& launchNotes() const { return m_servers->launchNotes(); }
    const QSet<QUuid>& projectErrors() const { return m_servers->projectErrors(); }
    const QSet<QUuid>& folderAccessIssues() const { return m_servers->folderAccessIssues(); }
    bool startProject(const Project& project, std::function<void()> done = {}) {
        return m_servers->startProject(project, std::move(done));
    }
    bool stopProject(const Project& project, std::function<void()> done = {}) {
        return m_servers->stopProject(project, std::move(done));
    }
    bool hasLaunchedProject(const QUuid& id) const { return m_servers->hasLaunchedProject(id); }
    void setProjectMessage(const QUuid& id, const std::optional<QString>& message) {
        m_servers->setProjectMessage(id, message);
    }
    void setProjectError(const QUuid& id, bool failed) { m_servers->setProjectError(id, failed); }
    void setFolderAccessIssue(const QUuid& id, bool denied) { m_servers->setFolderAccessIssue(id, denied); }
    using Launcher = ProjectServerLauncher::Launcher;
    void setLauncher(Launcher launcher) { m_servers->setLauncher(std::move(launcher)); }

signals:
    // Either part changed what it publishes.
    void changed();
    // Sent on the main thread after every scan that published a listener list.
    void scanCompleted();

private:
    void connectParts();

    std::unique_ptr<PortScan> m_scan;
    std::unique_ptr<ProjectServerLauncher> m_servers;  // after m_scan: it holds the scan
};
