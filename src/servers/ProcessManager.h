#pragma once

#include "app/ActivePortProcess.h"
#include "servers/ServerControl.h"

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
    ProcessManager(std::shared_ptr<ProcessRunner> runner, const Tools& tools, QObject* parent = nullptr);
    ~ProcessManager() override;

    // Published state.
    const QList<ActivePortProcess>& devProcesses() const { return m_devProcesses; }
    const QSet<QUuid>& busyProjects() const { return m_busyProjects; }
    const QHash<QUuid, QString>& projectMessages() const { return m_projectMessages; }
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

    // Called on the main thread after every scan that published a listener list.
    std::function<void()> onScanCompleted;

    // lsof's default column output to rows; starts no process.
    static QList<ActivePortProcess> parseLsofOutput(const QString& output);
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
    static ScanResult runScan(const ServerControl& control, ServerControl::IdentityCache& identities);
    static QString stopOutcome(const ServerControl& control, const ActivePortProcess& listener,
                               const std::optional<ServerControl::Identity>& expected);
    void applyScan(quint64 generation, ScanResult result);

    std::shared_ptr<ServerControl> m_control;
    std::shared_ptr<ServerControl::IdentityCache> m_identityCache;

    QList<ActivePortProcess> m_devProcesses;
    QSet<QUuid> m_busyProjects;               // a start or stop of the project runs
    QHash<QUuid, QString> m_projectMessages;  // latest start or stop text per project
    QSet<QUuid> m_projectErrors;              // the project's last start or stop failed
    QSet<QUuid> m_folderAccessIssues;         // that failure was a folder-access denial
    QHash<qint32, QString> m_processMessages;
    QSet<qint32> m_busyPIDs;
    std::optional<QString> m_scanError;

    QHash<qint32, ServerControl::Identity> m_scannedIdentities;
    bool m_scanning = false;
    bool m_rescanRequested = false;
    quint64 m_scanGeneration = 0;
};
