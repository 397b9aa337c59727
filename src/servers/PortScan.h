#pragma once

#include "core/ActivePortProcess.h"
#include "platform/KernelSockets.h"
#include "servers/KernelListing.h"
#include "servers/ListeningLine.h"
#include "servers/ServerControl.h"
#include "servers/SocketOwnerCache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The 2-second listing of the development servers listening on TCP ports, and the safe stop of a
// listed one. Lives on the main thread; every process look-up, signal and wait runs on the thread
// pool and comes back here with a generation number.
class PortScan : public QObject {
    Q_OBJECT
public:
    // The machine's own tools and processes.
    explicit PortScan(QObject* parent = nullptr);
    // Listeners from lsof alone.
    PortScan(std::shared_ptr<ProcessRunner> runner, const Tools& tools, QObject* parent = nullptr);
    // Listeners from the kernel's socket list, lsof only where the kernel cannot be asked.
    PortScan(std::shared_ptr<ProcessRunner> runner, const Tools& tools, std::shared_ptr<KernelSockets> kernel,
             QObject* parent = nullptr);
    ~PortScan() override;

    // Published state.
    const QList<ActivePortProcess>& devProcesses() const { return m_devProcesses; }
    const QHash<qint32, QString>& processMessages() const { return m_processMessages; }
    const QSet<qint32>& busyPIDs() const { return m_busyPIDs; }
    const std::optional<QString>& scanError() const { return m_scanError; }
    // The identity of each published listener as the scan read it.
    const QHash<qint32, ServerControl::Identity>& scannedIdentities() const { return m_scannedIdentities; }

    // How a scan hands its result to the main thread: always (scanCompleted() is sent), or only when
    // it differs from the last one handed over or the main thread waits for every scan
    // (setReportEveryScan), so a steady machine wakes the main thread for nothing.
    enum class Handover { Always, WhenChanged };
    // Starts a scan, or asks for exactly one more when a scan is in flight. Returns at once.
    void scanActivePorts(Handover handover = Handover::Always);
    bool isScanning() const;
    // Scans every `intervalMs` on a thread of the scan's own (handing over WhenChanged) until
    // stopPeriodic() or the end of the scan; a period that finds a scan in flight is skipped.
    void startPeriodic(int intervalMs);
    void stopPeriodic();
    std::optional<int> periodicIntervalMs() const;
    // While on, a WhenChanged scan is handed over even when it found what the last one did.
    void setReportEveryScan(bool on);

    // Stops a listed listener, provided it is still the process the last scan saw. Returns at
    // once; `done` runs on the main thread when the outcome is in processMessages (not at all when
    // the pid is already being stopped).
    void stopProcess(const ActivePortProcess& listener, std::function<void()> done = {});


    // lsof's default column output to rows; starts no process.
    static QList<ActivePortProcess> parseLsofOutput(const QString& output);
    // The development listeners among lsof-style lines, in the order the scan publishes them.
    static QList<ActivePortProcess> devListeners(const QList<ListeningLine>& lines);
    static bool isTargetDevPortOrCommand(const QString& lowerCommand, int port);

    // The one control the scan and the project servers' start and stop share.
    const std::shared_ptr<ServerControl>& control() const { return m_control; }

signals:
    void changed();
    // Sent on the main thread after every scan that published a listener list.
    void scanCompleted();

private:
    struct ScanResult {
        std::optional<QList<ActivePortProcess>> listeners;
        QHash<qint32, ServerControl::Identity> identities;
        std::optional<QString> error;
        bool operator==(const ScanResult&) const = default;
    };
    // The one scan in flight, shared by the main thread, the pool and the periodic thread.
    struct Flight {
        std::mutex mutex;
        bool inFlight = false;
        bool handOver = false;  // this flight is handed over whatever it finds
        bool reportEveryScan = false;
        bool rescanRequested = false;
        quint64 generation = 0;
        std::optional<ScanResult> handedOver;
    };
    struct Periodic;
    // Runs one scan on the calling thread and hands it over as the flight says.
    std::function<void()> scanJob(const QPointer<PortScan>& guard, quint64 generation) const;
    bool beginFlight(bool handOver, quint64* generation);
    // What was read of one listening process, kept while it runs (same pid, same start tick).
    struct ProcessFacts {
        quint64 startTicks = 0;
        QString commandLine;
        std::optional<QString> cwd;
        std::optional<QString> name;
        std::optional<ServerControl::Identity> identity;
    };
    // What the last scan of the kernel's list read. A scan that finds the same lines, held by the
    // same processes (pid and start tick), reads no process file and publishes what that one
    // did; otherwise only processes not seen before (or not fully read) are read. Every
    // kRereadEvery scans everything is read again: a process may change its folder or title
    // while it runs. Used by one scan at a time.
    struct KernelMemo {
        static constexpr int kRereadEvery = 30;
        KernelListing::Names names;
        QHash<qint32, ProcessFacts> facts;
        QList<ListeningLine> lines;
        QHash<qint32, quint64> starts;
        std::optional<ScanResult> result;
        int scansSinceRead = 0;
        std::mutex mutex;
    };
    static ScanResult runScan(const ServerControl& control, KernelSockets* kernel, SocketOwnerCache& owners,
                              KernelMemo& memo);
    static ScanResult readFacts(const ServerControl& control, ScanResult result, const QHash<qint32, quint64>* starts = nullptr,
                                QHash<qint32, ProcessFacts>* kept = nullptr);
    static ScanResult lsofListing(const ServerControl& control);
    static QString stopOutcome(const ServerControl& control, const ActivePortProcess& listener,
                               const std::optional<ServerControl::Identity>& expected);
    void applyScan(quint64 generation, ScanResult result);
    void periodicScan(const QPointer<PortScan>& guard);

    std::shared_ptr<ServerControl> m_control;
    std::shared_ptr<KernelSockets> m_kernel;  // null: lsof only
    std::shared_ptr<SocketOwnerCache> m_socketOwners;
    std::shared_ptr<KernelMemo> m_kernelMemo;

    QList<ActivePortProcess> m_devProcesses;
    QHash<qint32, QString> m_processMessages;
    QSet<qint32> m_busyPIDs;
    std::optional<QString> m_scanError;
    QHash<qint32, ServerControl::Identity> m_scannedIdentities;
    std::shared_ptr<Flight> m_flight;
    std::unique_ptr<Periodic> m_periodic;
};
