/*
 * Finds listening development servers and stops them on request. A scan runs on a pool thread or
 * the periodic thread, takes its lines from the kernel or, failing that, from lsof, filters them
 * and adds process facts. The shared Flight admits one scan at a time and remembers the last
 * result handed over, so an unchanged one can end without waking the main thread. Otherwise
 * applyScan() stores the result and emits the signals. Stopping checks the process against the
 * identity recorded by the scan before anything is signalled.
 */
#include "servers/PortScan.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "core/StablySorted.h"
#include "servers/KernelListing.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace {

// Names lsof prints for processes that are never development servers, with the forms it cuts
// longer names to (nine characters, a space as \x20).
const QStringList& excludedNames() {
    // Compared whole with the lower-cased command column, so entries must be lower case and a name
    // longer than nine characters matches through its cut form.
    static const QStringList names{
        "rapportd",    "controlce",  "spotify",     "discord",   "kestrun",
        "identityservicesd", "apsd", "sharingd",    "antigravity", "antigravi",
        "redis-server", "redis-ser", "electron",    "code helper", "code\\x20h",
        "agy_acp_s",   "localharn",  "agy",         "language_server", "language_"};
    return names;
}

const QStringList& excludedFragments() {
    // Matched anywhere in the name and before the port is looked at, so a command containing
    // "code" is hidden even on port 3000.
    static const QStringList fragments{"code", "kestrun", "antigravi", "agy"};
    return fragments;
}

const QStringList& devCommandNames() {
    // Matched anywhere in the lower-cased command, so "python3.1" counts through "python". Each
    // entry fits in the nine characters of the column.
    static const QStringList names{"node",  "bun",  "python", "uvicorn", "gunicorn",
                                   "flask", "vite", "next",   "docker",  "cargo",
                                   "go",    "php",  "ruby",   "rails",   "deno"};
    return names;
}

const QSet<int>& devPorts() {
    static const QSet<int> ports{3000, 3001, 3002, 3003, 3004, 3005, 4000, 4200, 4321, 5000,
                                 5001, 5173, 5174, 5175, 8000, 8080, 8081, 8888, 9000, 9001};
    return ports;
}

QString readingFailed(const QString& reason) {
    return locDirect("Odczyt serwerów nie powiódł się (lsof: %1). Wyświetlany stan może być nieaktualny.",
                     "Reading servers failed (lsof: %1). Displayed state may be outdated.")
        .arg(reason);
}

}  // namespace

PortScan::PortScan(QObject* parent)
    : PortScan(ProcessRunner::system(), Tools::system(), KernelSockets::system(), parent) {}

PortScan::PortScan(std::shared_ptr<ProcessRunner> runner, const Tools& tools, QObject* parent)
    : PortScan(std::move(runner), tools, nullptr, parent) {}

PortScan::PortScan(std::shared_ptr<ProcessRunner> runner, const Tools& tools, std::shared_ptr<KernelSockets> kernel,
                   QObject* parent)
    : QObject(parent),
      m_control(std::make_shared<ServerControl>(std::move(runner), tools, kernel)),
      m_kernel(std::move(kernel)),
      m_socketOwners(std::make_shared<SocketOwnerCache>()),
      m_kernelMemo(std::make_shared<KernelMemo>()),
      m_flight(std::make_shared<Flight>()) {}

// The sleeping thread and what ends its sleep. `mutex` guards `stop`; `intervalMs` is set before
// the thread starts and not changed afterwards.
struct PortScan::Periodic {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    int intervalMs = 0;
    std::unique_ptr<QThread> thread;
};

// The periodic thread uses this object's members, so it must have ended before they are destroyed.
PortScan::~PortScan() { stopPeriodic(); }

bool PortScan::isTargetDevPortOrCommand(const QString& lowerCommand, int port) {
    const auto& names = devCommandNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return lowerCommand.contains(n); }) ||
           devPorts().contains(port);
}

QList<ActivePortProcess> PortScan::parseLsofOutput(const QString& output) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QList<ListeningLine> parsed;
    const QStringList lines = output.split('\n');
    // Starts at 1 because the first line holds lsof's column headings.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const QStringList columns = line.split(whitespace, Qt::SkipEmptyParts);
        // In "node 4242 ann 23u IPv6 0x1 0t0 TCP *:3000 (LISTEN)" the ninth column, index 8, is
        // the address. Spaces in a command arrive as \x20 and so do not shift the columns.
        if (columns.size() < 9) continue;
        bool ok = false;
        const qint32 pid = columns[1].toInt(&ok, 10);
        if (!ok) continue;
        const QString& name = columns[8];
        // The last colon, because an IPv6 address has its own: "[::1]:3000" gives 3000.
        const qsizetype colon = name.lastIndexOf(':');
        if (colon < 0) continue;
        const int port = name.mid(colon + 1).toInt(&ok, 10);
        if (!ok) continue;
        parsed.append({columns[0], pid, columns[2], columns[4], port});
    }
    return devListeners(parsed);
}

QList<ActivePortProcess> PortScan::devListeners(const QList<ListeningLine>& lines) {
    QList<ActivePortProcess> rows;
    for (const ListeningLine& line : lines) {
        const QString lower = line.command.toLower();
        if (excludedNames().contains(lower)) continue;
        const auto& fragments = excludedFragments();
        if (std::any_of(fragments.begin(), fragments.end(),
                        [&](const QString& f) { return lower.contains(f); }))
            continue;
        // Ports 81 to 65534 pass, whatever the command.
        if (line.port <= 80 || line.port >= 65535) continue;
        if (!isTargetDevPortOrCommand(lower, line.port)) continue;
        // A process listening on one port over both IPv4 and IPv6 gets one row, with the type of
        // whichever line came first.
        const bool seen = std::any_of(rows.begin(), rows.end(), [&](const ActivePortProcess& r) {
            return r.pid == line.pid && r.port == line.port;
        });
        if (seen) continue;
        // The command column fills both the label and the command line until readFacts() replaces
        // them.
        rows.append(ActivePortProcess(line.pid, line.command, line.command, line.port, line.user, line.type));
    }
    // Rows with equal ports keep the order of the incoming lines, so the list does not shuffle
    // between equal scans.
    return stablySorted(std::move(rows),
                        [](const ActivePortProcess& a, const ActivePortProcess& b) { return a.port < b.port; });
}

// Returns either an error or a list, never both. An empty list is a valid answer, and runScan()
// relies on the difference.
PortScan::ScanResult PortScan::lsofListing(const ServerControl& control) {
    ScanResult result;
    const Tools& tools = control.tools();
    const QString cannotRefresh = locDirect("Nie można odświeżyć serwerów: ", "Could not refresh servers: ");
    if (tools.lsof.isEmpty()) {
        result.error = cannotRefresh + locDirect("nie znaleziono programu lsof.", "lsof was not found.");
        return result;
    }
    // -n and -P keep addresses and ports numeric; a service name in place of the port would fail
    // the number parsing and lose the line.
    const ProcessRun run = control.runner().run(tools.lsof, {"-w", "-iTCP", "-sTCP:LISTEN", "-n", "-P"},
                                                ServerControl::kListingTimeoutMs);
    switch (run.outcome) {
    case ProcessRun::Outcome::FailedToStart:
        result.error = cannotRefresh + run.error;
        return result;
    case ProcessRun::Outcome::TimedOut:
        result.error = readingFailed(locDirect("przekroczono limit czasu", "timed out"));
        return result;
    case ProcessRun::Outcome::Signalled:
        result.error = readingFailed(locDirect("sygnał %1", "signal %1").arg(run.exitStatus));
        return result;
    case ProcessRun::Outcome::Exited:
        break;
    }
    // lsof also exits with 1 when nothing matches, so status 1 without output means no listeners.
    // Status 1 with output is still an error.
    if (run.exitStatus != 0 && !(run.exitStatus == 1 && run.output.trimmed().isEmpty())) {
        result.error = readingFailed(QString::number(run.exitStatus));
        return result;
    }

    result.listeners = parseLsofOutput(run.exitStatus == 0 ? run.output : QString());
    return result;
}

// Produces one scan result by the cheapest way available: the whole previous result if nothing
// moved, otherwise new rows with facts read for new processes alone. The lsof path neither uses
// nor updates the memo.
PortScan::ScanResult PortScan::runScan(const ServerControl& control, KernelSockets* kernel, SocketOwnerCache& owners,
                                       KernelMemo& memo) {
    // The kernel's socket list costs the same however many files the desktop holds open; lsof
    // reads every one of them.
    const auto sockets = kernel ? kernel->listeningTcp() : std::nullopt;
    if (!sockets) {
        ScanResult result = lsofListing(control);
        return result.listeners ? readFacts(control, std::move(result)) : result;
    }
    // Held to the end, since the names, facts and last result must change together.
    std::lock_guard lock(memo.mutex);
    const auto holders = owners.holders(*kernel, *sockets, control.runner().userId());
    // A process can change its folder, name or command line while keeping its pid and start tick.
    // No comparison below would notice, so everything remembered is dropped at intervals and read
    // again.
    if (++memo.scansSinceRead >= KernelMemo::kRereadEvery) {
        memo.names.clear();
        memo.facts.clear();
        memo.result.reset();
        memo.scansSinceRead = 0;
    }
    const QList<ListeningLine> lines = KernelListing::lines(*kernel, *sockets, holders, &memo.names);
    // One entry per holding process; a pid with several sockets just writes the same tick again.
    QHash<qint32, quint64> starts;
    for (const auto& list : holders)
        for (const auto& h : list) starts.insert(h.pid, h.startTicks);
    // Equal lines are not enough: a restarted server may get the same pid, command and port, and
    // then only its start tick differs. The lines are compared before filtering, so a change in a
    // process that is not shown also leads to new rows.
    if (memo.result && lines == memo.lines && starts == memo.starts) return *memo.result;
    ScanResult result;
    result.listeners = devListeners(lines);
    result = readFacts(control, std::move(result), &starts, &memo.facts);
    memo.lines = lines;
    memo.starts = starts;
    if (result.error)
        memo.result.reset();
    else
        memo.result = result;
    return result;
}

// Replaces the provisional label and command line of the rows and collects the identities that
// stopping relies on. `result.listeners` must be set. `starts` and `kept` come together from the
// kernel path; without them each process is read afresh.
PortScan::ScanResult PortScan::readFacts(const ServerControl& control, ScanResult result, const QHash<qint32, quint64>* starts,
                                         QHash<qint32, ProcessFacts>* kept) {
    QList<ActivePortProcess> rows = *result.listeners;
    // Each distinct pid is looked up once, from the kernel's process files alone (a scan starts
    // no program): identity, command line, folder and name. With `kept`, a process already read
    // (same pid, same start tick) is not read again.
    QList<qint32> pids;
    for (const ActivePortProcess& row : rows)
        if (!pids.contains(row.pid)) pids.append(row.pid);
    QHash<qint32, ProcessFacts> facts;
    QList<qint32> fresh;
    for (qint32 pid : pids) {
        const auto known = kept ? kept->constFind(pid) : QHash<qint32, ProcessFacts>::const_iterator();
        // Reuse needs a start tick from this scan that equals the remembered one, so a reused pid
        // is read as a new process.
        if (kept && known != kept->constEnd() && starts && starts->contains(pid) && known->startTicks == starts->value(pid))
            facts.insert(pid, *known);
        else
            fresh.append(pid);
    }
    // The four lookups take just the pids not remembered, so a scan in which one server appeared
    // reads one process.
    const auto commands = control.commandLines(fresh);
    const auto folders = control.workingDirectories(fresh);
    const auto names = control.processNames(fresh);
    const auto identities = control.kernelIdentities(fresh);
    for (qint32 pid : fresh) {
        ProcessFacts f;
        f.startTicks = starts ? starts->value(pid) : 0;
        // A missing command line becomes empty here, and the row then shows its label instead.
        f.commandLine = commands.value(pid).trimmed();
        if (folders.contains(pid)) f.cwd = folders.value(pid);
        if (names.contains(pid)) f.name = names.value(pid);
        if (identities.contains(pid)) f.identity = identities.value(pid);
        facts.insert(pid, f);
    }
    for (ActivePortProcess& row : rows) {
        const ProcessFacts& f = facts[row.pid];
        const QString label = ServerControl::displayName(row.command, f.name, f.commandLine);
        row = ActivePortProcess(row.pid, label, f.commandLine.isEmpty() ? label : f.commandLine, row.port, row.user,
                                row.ipType, f.cwd);
        // A pid without an identity is left out, and stopOutcome() later refuses to stop it.
        if (f.identity) result.identities.insert(row.pid, *f.identity);
    }
    result.listeners = rows;
    // Overwritten rather than merged, so processes that no longer have a row are forgotten.
    if (kept) *kept = facts;
    return result;
}

bool PortScan::isScanning() const {
    std::lock_guard lock(m_flight->mutex);
    return m_flight->inFlight;
}

// When on, a result equal to the last one still goes to applyScan(), which emits scanCompleted()
// without changed() if nothing differs.
void PortScan::setReportEveryScan(bool on) {
    std::lock_guard lock(m_flight->mutex);
    m_flight->reportEveryScan = on;
}

// Claims the single flight. True obliges the caller to run scanJob() with the generation it got;
// false leaves `generation` untouched.
bool PortScan::beginFlight(bool handOver, quint64* generation) {
    std::lock_guard lock(m_flight->mutex);
    if (m_flight->inFlight) {
        if (handOver) {
            // The flight under way is handed over, and its end starts exactly one more.
            m_flight->handOver = true;
            // A flag, not a count: three requests during one flight still lead to one further
            // scan. That scan is needed because the current one may have read its sockets before
            // the request.
            m_flight->rescanRequested = true;
        }
        return false;
    }
    m_flight->inFlight = true;
    m_flight->handOver = handOver;
    *generation = ++m_flight->generation;
    return true;
}

// The job owns shared copies of all it works with, so it can outlive the PortScan. The guarded
// pointer is merely passed along and first looked at in the queued call.
std::function<void()> PortScan::scanJob(const QPointer<PortScan>& guard, quint64 generation) const {
    return [guard, generation, control = m_control, kernel = m_kernel,
            owners = m_socketOwners, memo = m_kernelMemo, flight = m_flight] {
        ScanResult result = runScan(*control, kernel.get(), *owners, *memo);
        {
            std::lock_guard lock(flight->mutex);
            // Compared with the last result handed over, errors included, so a repeated failure is
            // as quiet as a repeated list.
            const bool same = flight->handedOver && *flight->handedOver == result;
            if (same && !flight->handOver && !flight->reportEveryScan) {
                // Nothing new and nobody waiting: the main thread sleeps on.
                flight->inFlight = false;
                // No rescan request can be lost here, because beginFlight() sets it together with
                // `handOver`, which rules out this branch.
                return;
            }
            // `inFlight` stays true past this point: applyScan() clears it, so no new scan begins
            // while a result is still queued.
            flight->handedOver = result;
        }
        // Queued on the application object, which does not depend on the PortScan still existing;
        // a result for a deleted one is dropped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, result = std::move(result)] {
                if (guard) guard->applyScan(generation, result);
            },
            Qt::QueuedConnection);
    };
}

void PortScan::scanActivePorts(Handover handover) {
    quint64 generation = 0;
    if (!beginFlight(handover == Handover::Always, &generation)) return;
    QThreadPool::globalInstance()->start(scanJob(QPointer<PortScan>(this), generation));
}

void PortScan::periodicScan(const QPointer<PortScan>& guard) {
    quint64 generation = 0;
    // Scans on the calling thread, without the pool. A tick that finds a flight under way is
    // skipped and asks for no rescan.
    if (beginFlight(false, &generation)) scanJob(guard, generation)();
}

void PortScan::startPeriodic(int intervalMs) {
    // Calling this again replaces the running thread, so a new interval takes effect without two
    // timers running.
    stopPeriodic();
    m_periodic = std::make_unique<Periodic>();
    m_periodic->intervalMs = intervalMs;
    Periodic* periodic = m_periodic.get();
    const QPointer<PortScan> guard(this);
    // A thread of its own sleeping on its own timeout: the main thread and the pool wake only
    // when a scan has something to say.
    periodic->thread.reset(QThread::create([this, periodic, guard] {
        std::unique_lock lock(periodic->mutex);
        const auto interval = std::chrono::milliseconds(periodic->intervalMs);
        // A timeout returns false and runs a scan; a stop returns true and ends the loop. The
        // first scan therefore comes one interval after the start.
        while (!periodic->wake.wait_for(lock, interval, [periodic] { return periodic->stop; })) {
            // Released during the scan so that stopPeriodic() can set `stop` meanwhile. The next
            // wait_for() tests it before sleeping, so the thread ends without another interval.
            lock.unlock();
            periodicScan(guard);
            lock.lock();
        }
    }));
    periodic->thread->setObjectName(QStringLiteral("tolvane.scan"));  // for top and perf
    periodic->thread->start();
}

void PortScan::stopPeriodic() {
    if (!m_periodic) return;
    {
        std::lock_guard lock(m_periodic->mutex);
        m_periodic->stop = true;
    }
    m_periodic->wake.notify_all();
    // Waits out a scan in progress. This cannot deadlock with the main thread, because the scan
    // only posts its result. The thread must be gone before reset() frees the mutex it uses.
    m_periodic->thread->wait();
    m_periodic.reset();
}

std::optional<int> PortScan::periodicIntervalMs() const {
    if (!m_periodic) return std::nullopt;
    return m_periodic->intervalMs;
}

void PortScan::applyScan(quint64 generation, ScanResult result) {
    bool rescan = false;
    {
        std::lock_guard lock(m_flight->mutex);
        // A result from any flight but the newest must neither clear `inFlight` nor replace newer
        // rows.
        if (generation != m_flight->generation) return;
        m_flight->inFlight = false;
        rescan = m_flight->rescanRequested;
        m_flight->rescanRequested = false;
    }
    // The scan repeats every 2 s; views redraw only when what they show changed.
    bool differs = m_scanError != result.error;
    m_scanError = result.error;
    // After a failed scan the old rows and identities stay, shown beside the error.
    if (result.listeners) {
        differs = differs || m_devProcesses != *result.listeners;
        m_devProcesses = *result.listeners;
        // Updated even when the rows are equal: a restarted server can look the same yet have a
        // new identity, and stopping with the old one would be refused.
        m_scannedIdentities = result.identities;
    }
    if (differs) emit changed();
    if (result.listeners) emit scanCompleted();
    // Comes after `inFlight` is cleared; before that, beginFlight() would turn it away.
    if (rescan) scanActivePorts();
}

// Runs the whole stop and returns the text to show. It confirms that the pid still holds the port,
// is the scanned process and belongs to this user, then chooses the targets, stops them and
// watches the port. Any doubt or failed lookup before the stop returns without signalling
// anything.
QString PortScan::stopOutcome(const ServerControl& control, const ActivePortProcess& listener,
                                    const std::optional<ServerControl::Identity>& expected) {
    const QString changed = locDirect("Proces zmienił się od ostatniego skanu. Odświeżono stan.",
                                      "Process changed since last scan. Status refreshed.");
    QString failure;
    if (!expected) {
        // The scan recorded no identity; when that was a failed look, say so.
        control.identity(listener.pid, &failure);
        return failure.isEmpty() ? changed : ServerControl::lookupFailedText(failure);
    }
    const auto before = control.listeners(listener.port);
    if (before.error) return *before.error;
    if (!before.pids.contains(listener.pid)) return changed;
    const auto now = control.identity(listener.pid, &failure);
    if (!failure.isEmpty()) return ServerControl::lookupFailedText(failure);
    // The pid may have passed to another process since the scan, so holding the same port is not
    // enough.
    if (!now || *now != *expected) return changed;
    if (now->owner != control.runner().userId()) return ServerControl::otherUserText(now->owner);

    QList<ServerControl::Identity> targets{*now};
    const auto folder = listener.cwd ? control.cwd(listener.pid) : std::nullopt;
    // The wider set of project targets is used only while the process is still in the folder the
    // scan saw. Otherwise the listener alone is stopped.
    if (folder && *folder == *listener.cwd) {
        targets = control.projectTargets(listener.pid, *folder, failure);
        if (!failure.isEmpty()) return ServerControl::lookupFailedText(failure);
        if (targets.isEmpty())
            return locDirect("Nie udało się potwierdzić właściciela procesu. Odśwież stan.",
                             "Failed to confirm process owner. Refresh status.");
    }
    if (const auto failure = control.stop(targets)) return *failure;

    // Looks up to eight times with a 100 ms pause after each, 800 ms of pauses in all, to give the
    // process time to close its socket.
    for (int check = 1;; ++check) {
        const auto state = control.listeners(listener.port);
        if (state.error) return *state.error;
        if (!state.pids.contains(listener.pid)) break;
        control.runner().sleepMs(100);
        if (check == 8)
            return locDirect("Proces nadal nasłuchuje. Sprawdź uprawnienia i proces nadzorujący.",
                             "Process is still listening. Check permissions and supervisor process.");
    }
    // The pid is gone from the port, but a supervisor may have started a successor there under
    // another pid, which the loop above does not notice.
    const auto after = control.listeners(listener.port);
    if (after.error) return *after.error;
    if (after.taken())
        return locDirect("Proces zakończony, ale port znów jest zajęty (możliwy watcher).",
                         "Process terminated, but port is in use again (possible watcher).");
    return locDirect("Zatrzymano.", "Stopped.");
}

void PortScan::stopProcess(const ActivePortProcess& listener, std::function<void()> done) {
    const qint32 pid = listener.pid;
    // A second request while the first is running is ignored, and its `done` is not called.
    if (m_busyPIDs.contains(pid)) return;
    m_busyPIDs.insert(pid);
    m_processMessages.insert(pid, locDirect("Zatrzymywanie…", "Stopping…"));
    emit changed();
    std::optional<ServerControl::Identity> expected;
    // Copied now, so a scan that finishes during the stop cannot change which process was meant.
    if (m_scannedIdentities.contains(pid)) expected = m_scannedIdentities.value(pid);
    const std::shared_ptr<ServerControl> control = m_control;
    inBackground(
        this, [control, listener, expected] { return stopOutcome(*control, listener, expected); },
        [this, pid, done](const QString& outcome) {
            m_processMessages.insert(pid, outcome);
            // Cleared before changed(), so views that redraw on the signal see the outcome and a
            // process that can be stopped again.
            m_busyPIDs.remove(pid);
            emit changed();
            scanActivePorts();
            if (done) done();
        });
}
