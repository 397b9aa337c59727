/*
 * Reads processes and listening ports from /proc and the kernel's socket tables, with lsof as the
 * fallback, and ends processes by signal. A process is known by pid, owner and start tick
 * together, and stop compares all three again before each round of signals. To find what to end,
 * projectLauncher climbs from a listener to the command that started it, and descendants goes back
 * down to collect the tree. Look-ups with a `failure` argument write to it on failure and do not
 * clear it on success, so callers pass an empty string and test it afterwards. The last part
 * builds the shell script that a project's command is launched with.
 */
#include "servers/ServerControl.h"

#include "core/Localization.h"
#include "core/ProcStatus.h"
#include "platform/ProcStat.h"
#include "servers/ProjectFolderAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

const QRegularExpression& whitespace() {
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QStringList words(const QString& text) { return text.split(whitespace(), Qt::SkipEmptyParts); }

// The whole text must be a number: "12x" gives nothing. Zero and negative numbers do parse;
// mayIdentify keeps them out of the identity look-ups.
std::optional<qint32> parsePid(const QString& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// "/usr/bin/node" gives "node", and a word without a slash comes back unchanged.
QString pathTail(const QString& word) { return word.section('/', -1); }

QString systemReason(int error) { return QString::fromLocal8Bit(strerror(error)); }

}  // namespace

// Follows symbolic links, so a project stored under a link still matches the resolved folder the
// kernel reports for a process. A path that does not exist has no canonical form and is used in
// its cleaned form.
QString ServerControl::resolvedPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

ServerControl::ServerControl(std::shared_ptr<ProcessRunner> runner, Tools tools, std::shared_ptr<KernelSockets> kernel)
    : m_runner(std::move(runner)), m_tools(std::move(tools)), m_kernel(std::move(kernel)) {}

// Pid 1 is the system's first process, 0 and negative numbers address process groups when
// signalled, and the program's own pid would make it end itself. Such pids get no identity from
// the look-ups below and so do not become targets.
bool ServerControl::mayIdentify(qint32 pid) const { return pid > 1 && pid != m_runner->ownPid(); }

// ---- parsers ----

QList<QPair<qint32, qint32>> ServerControl::parseProcessListing(const QString& output) {
    QList<QPair<qint32, qint32>> pairs;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList w = words(line);
        // A heading such as "PID PPID" has two words as well, but is dropped below because neither
        // is a number.
        if (w.size() != 2) continue;
        const auto pid = parsePid(w[0]);
        const auto ppid = parsePid(w[1]);
        if (pid && ppid) pairs.append({*pid, *ppid});
    }
    return pairs;
}

// The kernel separates arguments with NUL bytes: "npm\0run\0dev\0" becomes "npm run dev". Empty
// arguments are dropped, and an argument containing spaces can no longer be told from several.
QString ServerControl::parseCommandLine(const QByteArray& cmdline) {
    QStringList args;
    for (const QByteArray& arg : cmdline.split('\0'))
        if (!arg.isEmpty()) args.append(QString::fromUtf8(arg));
    return args.join(' ').trimmed();
}

// The tick counts from system start and stays fixed for the life of a process, which is what tells
// two holders of one pid apart.
std::optional<quint64> ServerControl::parseStartTicks(const QByteArray& stat) {
    const auto parsed = ProcStat::parse(stat);
    return parsed ? parsed->count(ProcStat::startTicks) : std::nullopt;
}

std::optional<qint32> ServerControl::parseParent(const QByteArray& stat) {
    const auto parsed = ProcStat::parse(stat);
    const auto parent = parsed ? parsed->number(ProcStat::parent) : std::nullopt;
    // Parent 0 is a valid answer, given for processes at the top of the tree; a negative number is
    // treated as unreadable.
    return parent && *parent >= 0 ? std::optional<qint32>(qint32(*parent)) : std::nullopt;
}

// Reads the format of /proc/net/tcp, where the second column is the local address and the fourth
// the state. "0100007F:1F90" with state 0A yields port 0x1F90, which is 8080. The address is
// ignored, so a listener on one interface counts like one on every interface.
QSet<int> ServerControl::parseKernelListeningPorts(const QString& table) {
    QSet<int> ports;
    const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
    // Starts at 1 because the first line holds the column headings.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList w = words(lines[i]);
        if (w.size() < 4 || w[3] != QLatin1String("0A")) continue;  // 0A: LISTEN
        const qsizetype colon = w[1].lastIndexOf(':');
        if (colon < 0) continue;
        bool ok = false;
        const int port = w[1].mid(colon + 1).toInt(&ok, 16);
        if (ok) ports.insert(port);
    }
    return ports;
}

// ---- look-ups ----

bool ServerControl::procReadable(QString& failure) const {
    // The program's own entry is always there: without it /proc itself cannot be read, and a look
    // that failed must not pass for "gone".
    if (m_runner->readFile(QStringLiteral("/proc/%1/stat").arg(m_runner->ownPid()))) return true;
    // Kept as a fragment without a capital or a full stop, since lookupFailedText and
    // unconfirmedStopText put it in brackets inside their sentence.
    failure = locDirect("nie można odczytać /proc", "/proc cannot be read");
    return false;
}

// A pid missing from the values means the process is gone, unusable or not allowed, provided
// `failed` is not set. Callers have to look at `failed` first, or an unreadable /proc would pass
// for ended processes.
ServerControl::Identities ServerControl::identities(const QList<qint32>& pids) const {
    QList<qint32> wanted;
    for (qint32 pid : pids)
        if (mayIdentify(pid) && !wanted.contains(pid)) wanted.append(pid);
    if (wanted.isEmpty()) return {};
    // Each process's own files, as the scan reads them: ps reads those of every process of the
    // machine and took seconds on a loaded one, and a stop makes many of these looks.
    Identities result;
    if (!procReadable(result.failure)) {
        result.failed = true;
        return result;
    }
    result.values = kernelIdentities(wanted);
    return result;
}

// An absent result means either gone or could not look; the failure text alone tells the two
// apart.
std::optional<ServerControl::Identity> ServerControl::identity(qint32 pid, QString* failure) const {
    const auto found = identities({pid});
    if (found.failed && failure) *failure = found.failure;
    if (found.values.contains(pid)) return found.values.value(pid);
    return std::nullopt;
}

// The owner is filled in as the program's own user and not read from the process, so this suits
// processes the program itself started. Unlike kernelIdentities it does not drop a zombie.
std::optional<ServerControl::Identity> ServerControl::childIdentity(qint32 pid) const {
    const auto ticks = startTicks(pid);
    if (!ticks) return std::nullopt;
    return Identity{pid, m_runner->userId(), *ticks};
}

QHash<qint32, QString> ServerControl::commandLines(const QList<qint32>& pids) const {
    QHash<qint32, QString> result;
    for (qint32 pid : pids) {
        const auto bytes = m_runner->readFile(QString("/proc/%1/cmdline").arg(pid));
        // The file is empty for kernel threads and zombies, which therefore get no entry.
        if (bytes && !bytes->isEmpty()) result.insert(pid, parseCommandLine(*bytes));
    }
    return result;
}

QHash<qint32, QString> ServerControl::workingDirectories(const QList<qint32>& pids) const {
    QHash<qint32, QString> result;
    for (qint32 pid : pids) {
        const auto target = m_runner->readLink(QString("/proc/%1/cwd").arg(pid));
        // Processes whose link cannot be read, as is usual for those of other users, are left out.
        // Callers must treat a missing entry as an unknown folder.
        if (target && target->startsWith('/')) result.insert(pid, *target);
    }
    return result;
}

QHash<qint32, QString> ServerControl::processNames(const QList<qint32>& pids) const {
    QHash<qint32, QString> result;
    for (qint32 pid : pids) {
        const auto bytes = m_runner->readFile(QString("/proc/%1/comm").arg(pid));
        if (!bytes) continue;
        const QString name = QString::fromUtf8(bytes->endsWith('\n') ? bytes->chopped(1) : *bytes);
        if (!name.isEmpty()) result.insert(pid, name);
    }
    return result;
}

// Picks the fullest name at hand: the kernel's name when it is complete, else the program or title
// it is the beginning of, and the lsof column when the kernel gave none.
QString ServerControl::displayName(const QString& lsofColumn, const std::optional<QString>& processName,
                                   const QString& commandLine) {
    constexpr int kKernelNameBytes = 15;
    if (!processName || processName->isEmpty()) {
        // lsof writes a space and other unprintable bytes as \xNN.
        QByteArray bytes;
        const QByteArray column = lsofColumn.toUtf8();
        for (qsizetype i = 0; i < column.size(); ++i) {
            bool ok = false;
            const int value = column.mid(i + 2, 2).toInt(&ok, 16);
            // The length test keeps a cut-off escape at the end as plain text. "my\x20app" becomes
            // "my app", while a final "\x4" stays as it is.
            if (column.at(i) == '\\' && column.mid(i + 1, 1) == "x" && ok && column.mid(i + 2, 2).size() == 2) {
                bytes += char(value);
                // Together with the loop's own step this passes over the four characters of the
                // escape.
                i += 3;
            } else {
                bytes += column.at(i);
            }
        }
        return QString::fromUtf8(bytes);
    }
    const QString& name = *processName;
    // The kernel cuts names by bytes, not characters, so the length is measured in UTF-8. A name
    // shorter than 15 bytes is complete.
    if (name.toUtf8().size() < kKernelNameBytes) return name;
    // Cut by the kernel: the program's own name, or the title it set, tells the rest.
    const QString program = commandLine.section(' ', 0, 0).section('/', -1);
    // "my-long-server-" has 15 bytes; with the command line "/opt/my-long-server-name --port 80"
    // the program part begins with it, so "my-long-server-name" is returned.
    if (program.startsWith(name)) return program;
    // Covers a process that replaced its command line with a title, where the whole title is
    // shown.
    if (commandLine.startsWith(name)) return commandLine;
    return name;
}

std::optional<QString> ServerControl::cwd(qint32 pid) const {
    const auto found = workingDirectories({pid});
    if (found.contains(pid)) return found.value(pid);
    return std::nullopt;
}

std::optional<quint64> ServerControl::startTicks(qint32 pid) const {
    const auto stat = m_runner->readFile(QString("/proc/%1/stat").arg(pid));
    return stat ? parseStartTicks(*stat) : std::nullopt;
}

std::optional<char> ServerControl::parseState(const QByteArray& stat) {
    const auto parsed = ProcStat::parse(stat);
    return parsed ? parsed->stateLetter() : std::nullopt;
}

// Takes three facts from two files, so a process that ends between the reads is left out and not
// returned half filled. Callers that must tell "gone" from "cannot look" call procReadable first.
QHash<qint32, ServerControl::Identity> ServerControl::kernelIdentities(const QList<qint32>& pids) const {
    QHash<qint32, Identity> found;
    for (qint32 pid : pids) {
        if (!mayIdentify(pid) || found.contains(pid)) continue;
        const auto stat = m_runner->readFile(QString("/proc/%1/stat").arg(pid));
        const auto status = stat ? m_runner->readFile(QString("/proc/%1/status").arg(pid)) : std::nullopt;
        if (!stat || !status) continue;
        const auto state = parseState(*stat);
        const auto ticks = parseStartTicks(*stat);
        const auto uid = ProcStatus::effectiveUid(*status);
        // A zombie (or one being reaped) has exited already, as ps's listing says too.
        if (!state || *state == 'Z' || *state == 'X' || !ticks || !uid) continue;
        found.insert(pid, Identity{pid, *uid, *ticks});
    }
    return found;
}

std::optional<qint32> ServerControl::parentOf(qint32 pid) const {
    const auto stat = m_runner->readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat ? parseParent(*stat) : std::nullopt;
}

std::optional<QList<QPair<qint32, qint32>>> ServerControl::processListing(QString& failure) const {
    if (!procReadable(failure)) return std::nullopt;
    QList<QPair<qint32, qint32>> pairs;
    // A process that ends while the list is walked has no readable parent and is skipped.
    for (qint32 pid : m_runner->processIds())
        if (const auto parent = parentOf(pid)) pairs.append({pid, *parent});
    return pairs;
}

// Returns the tree below pid without pid itself. An empty list is also the answer when the look
// failed, so the caller has to test `failure`. A process that was handed to another parent is no
// longer found this way.
QList<ServerControl::Identity> ServerControl::descendants(qint32 pid, QString& failure) const {
    const auto listing = processListing(failure);
    if (!listing) return {};
    const auto& pairs = *listing;
    QSet<qint32> found{pid};
    QList<qint32> order;
    // The passes repeat because a child may be listed before its parent. With pairs (30, 20) and
    // (20, 10) and root 10, the first pass adds 20, the second adds 30, and the third adds nothing
    // and ends the loop.
    for (bool added = true; added;) {
        added = false;
        for (const auto& [child, parent] : pairs) {
            if (found.contains(parent) && !found.contains(child)) {
                found.insert(child);
                order.append(child);
                added = true;
            }
        }
    }
    // Later finds are further from the root, so in the example above the order becomes 30, 20.
    std::reverse(order.begin(), order.end());
    const auto looked = identities(order);
    if (looked.failed) {
        failure = looked.failure;
        return {};
    }
    const auto& known = looked.values;
    QList<Identity> result;
    // Children that ended since the listing have no identity and drop out here.
    for (qint32 child : order)
        if (known.contains(child)) result.append(known.value(child));
    return result;
}

// Sorts by the number of targets directly above each one. For 30 under 20 under 10, all of them
// targets, the depths are 2, 1 and 0, and the result is 10, 20, 30. A launcher thus gets its
// signal before the server it might start again.
QList<ServerControl::Identity> ServerControl::ancestorsFirst(const QList<Identity>& targets,
                                                             const QHash<qint32, qint32>& parentByPID) {
    QSet<qint32> targetPIDs;
    for (const Identity& t : targets) targetPIDs.insert(t.pid);
    auto depth = [&](qint32 pid) {
        int steps = 0;
        // Parents are read one after another while processes come and go, so the readings could
        // form a circle; a pid already seen ends the walk.
        QSet<qint32> seen{pid};
        for (qint32 current = pid;;) {
            const auto parent = parentByPID.constFind(current);
            if (parent == parentByPID.constEnd() || !targetPIDs.contains(*parent) ||
                seen.contains(*parent))
                break;
            seen.insert(*parent);
            current = *parent;
            ++steps;
        }
        return steps;
    };
    QList<QPair<int, Identity>> keyed;
    for (const Identity& t : targets) keyed.append({depth(t.pid), t});
    // Stable, so targets of equal depth keep the order in which they were requested.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Identity> ordered;
    for (const auto& k : keyed) ordered.append(k.second);
    return ordered;
}

// Asks with SIGTERM, waits, then forces with SIGKILL and waits again; an absent result means the
// targets are gone. It blocks for up to 800 ms and then 500 ms of pauses, besides the time for the
// looks, and so belongs on a background thread.
std::optional<QString> ServerControl::stop(const QList<Identity>& requested) const {
    QList<Identity> targets;
    QSet<qint32> seen;
    for (const Identity& t : requested)
        if (!seen.contains(t.pid)) {
            seen.insert(t.pid);
            targets.append(t);
        }
    // Nothing requested counts as success. Whether finding no target is acceptable has to be
    // decided by the caller beforehand, as runStop does.
    if (targets.isEmpty()) return std::nullopt;
    QString failure;
    if (!procReadable(failure)) return lookupFailedText(failure);
    // The order of the signals looks only at parents that are targets themselves.
    QHash<qint32, qint32> parentByPID;
    for (const Identity& t : targets)
        if (const auto parent = parentOf(t.pid)) parentByPID.insert(t.pid, *parent);
    targets = ancestorsFirst(targets, parentByPID);

    const quint32 uid = m_runner->userId();
    // Checked for the entire list before the first signal, so one foreign process leaves the
    // others untouched too.
    for (const Identity& t : targets)
        if (t.owner != uid)
            return locDirect("Część procesów należy do innego użytkownika. Nie zostały zatrzymane.",
                             "Some processes belong to another user. They were not stopped.");

    auto pidsOf = [](const QList<Identity>& list) {
        QList<qint32> pids;
        for (const Identity& t : list) pids.append(t.pid);
        return pids;
    };
    // Absent when /proc itself cannot be read, since a look that failed must not pass for "all gone".
    auto alive = [&](const QList<Identity>& list) -> std::optional<QList<Identity>> {
        if (!procReadable(failure)) return std::nullopt;
        // A pid that is gone yields an empty Identity, and one taken over by a new process has
        // another start tick, so neither equals the target. Zombies are missing from this look as
        // well and count as ended.
        const QHash<qint32, Identity> now = kernelIdentities(pidsOf(list));
        QList<Identity> living;
        for (const Identity& t : list)
            if (now.value(t.pid, Identity{}) == t) living.append(t);
        return living;
    };
    // For use once signals may have been sent. lookupFailedText would be wrong from there on,
    // since it states that nothing was stopped.
    auto unconfirmed = [&] { return unconfirmedStopText(failure); };

    const auto living = alive(targets);
    if (!living) return lookupFailedText(failure);
    for (const Identity& t : *living) {
        const int error = m_runner->sendSignal(t.pid, SIGTERM);
        // ESRCH means the process ended between the look and the signal, which is the wanted
        // result.
        if (error != 0 && error != ESRCH)
            return locDirect("Nie można zatrzymać PID %1: %2.", "Unable to stop PID %1: %2.")
                .arg(t.pid)
                .arg(systemReason(error));
    }

    std::optional<QList<Identity>> survivors;
    // Returns as soon as the targets are gone, and otherwise gives them ten pauses of 80 ms to
    // shut down by themselves.
    for (int check = 0; check < 10; ++check) {
        survivors = alive(targets);
        if (!survivors) return unconfirmed();  // a failing look is not tried again and again
        if (survivors->isEmpty()) return std::nullopt;
        m_runner->sleepMs(80);
    }
    // The loop ends with a pause, so one more look is needed to count what ended during it.
    survivors = alive(targets);
    if (!survivors) return unconfirmed();
    if (survivors->isEmpty()) return std::nullopt;

    // The tree of each survivor is read afresh, since it may have started processes after the
    // targets were collected. The first targets stay in the list too, and alive() below drops
    // those that have ended.
    QList<Identity> killList = targets;
    for (const Identity& s : *survivors) {
        killList.append(descendants(s.pid, failure));
        if (!failure.isEmpty()) return unconfirmed();
    }
    QList<Identity> toKill;
    QSet<qint32> handled;
    for (const Identity& t : killList) {
        if (handled.contains(t.pid)) continue;
        handled.insert(t.pid);
        // A descendant can run as another user. It is left out here instead of failing the stop,
        // as the targets' own check above has already passed.
        if (t.owner == uid) toKill.append(t);
    }
    const auto killable = alive(toKill);
    if (!killable) return unconfirmed();
    for (const Identity& t : *killable) {
        const int error = m_runner->sendSignal(t.pid, SIGKILL);
        if (error != 0 && error != ESRCH)
            return locDirect("Nie można zakończyć PID %1: %2.", "Unable to terminate PID %1: %2.")
                .arg(t.pid)
                .arg(systemReason(error));
    }

    // SIGKILL is not the end of the story: a process stuck in the kernel lives on. Report it.
    std::optional<QList<Identity>> remaining;
    for (int check = 0; check < 10; ++check) {
        remaining = alive(toKill);
        if (!remaining) return unconfirmed();
        if (remaining->isEmpty()) return std::nullopt;
        m_runner->sleepMs(50);
    }
    // As after SIGTERM, this covers what ended during the last pause; whatever is still left is
    // named by pid in the text.
    remaining = alive(toKill);
    if (!remaining) return unconfirmed();
    if (remaining->isEmpty()) return std::nullopt;
    QStringList pids;
    for (const Identity& t : *remaining) pids.append(QString::number(t.pid));
    return locDirect("Nie udało się zakończyć procesów (PID %1). Nadal działają.",
                     "Could not end processes (PID %1). They are still running.")
        .arg(pids.join(", "));
}

// A missing or empty cause gives the shorter sentence, without empty brackets. runStop calls it
// that way when the launched command still runs but nothing could be signalled.
QString ServerControl::unconfirmedStopText(const std::optional<QString>& cause) {
    if (cause && !cause->isEmpty())
        return locDirect("Nie można odczytać stanu procesów (%1). Nie potwierdzono zatrzymania.",
                         "Unable to read process state (%1). Stop not confirmed.")
            .arg(*cause);
    return locDirect("Nie można odczytać stanu procesów. Nie potwierdzono zatrzymania.",
                     "Unable to read process state. Stop not confirmed.");
}

QString ServerControl::lookupFailedText(const QString& cause) {
    return locDirect("Nie można odczytać stanu procesów (%1). Niczego nie zatrzymano.",
                     "Unable to read process state (%1). Nothing was stopped.")
        .arg(cause);
}

QString ServerControl::otherUserText(quint32 owner) {
    return locDirect("Proces należy do innego użytkownika (uid %1). Nie został zatrzymany.",
                     "Process belongs to another user (uid %1). It was not stopped.")
        .arg(owner);
}

// Has three answers: listening, not listening, and unknown. listeners compares the result with
// false explicitly, so an unknown state goes on to lsof instead of passing for a free port.
std::optional<bool> ServerControl::kernelListens(int port) const {
    const auto ipv4 = m_runner->readFile(QStringLiteral("/proc/net/tcp"));
    if (ipv4 && parseKernelListeningPorts(QString::fromUtf8(*ipv4)).contains(port)) return true;
    // A kernel without IPv6 has no second table; without the first one it cannot be asked at all.
    const auto ipv6 = m_runner->readFile(QStringLiteral("/proc/net/tcp6"));
    if (ipv6 && parseKernelListeningPorts(QString::fromUtf8(*ipv6)).contains(port)) return true;
    // Tested after the IPv6 table, so a hit there still counts when the first table cannot be
    // read.
    if (!ipv4) return std::nullopt;
    return false;
}

// Joins two readings by socket inode: the sockets that listen on the port, and the descriptors
// held by each readable process.
ServerControl::PortListeners ServerControl::kernelListeners(int port,
                                                            const QList<KernelSockets::Listener>& sockets) const {
    PortListeners result;
    QSet<quint64> inodes;
    for (const KernelSockets::Listener& socket : sockets)
        if (socket.port == port) inodes.insert(socket.inode);
    // No listening socket means a free port, so the costly walk through the processes is spared.
    if (inodes.isEmpty()) return result;
    // Every process's descriptors, as lsof reads them, without starting it; another user's
    // cannot be read, and their socket is then told as unseen.
    for (const qint32 pid : m_kernel->processIds()) {
        const auto descriptors = m_kernel->socketDescriptors(pid);
        if (!descriptors) continue;
        for (const KernelSockets::Descriptor& d : *descriptors)
            if (inodes.contains(d.inode)) {
                result.pids.append(pid);
                // One match is enough; a process listening on both IPv4 and IPv6 is thus listed
                // once.
                break;
            }
    }
    std::sort(result.pids.begin(), result.pids.end());
    // A socket exists but no readable process holds it. Callers must take the port as occupied
    // even though there is no pid to name.
    result.unseenListener = result.pids.isEmpty();
    return result;
}

// Asks the kernel's socket listing first and falls back to lsof when there is no such source or it
// gives no answer. An empty pid list means a free port only when neither `error` nor
// `unseenListener` is set.
ServerControl::PortListeners ServerControl::listeners(int port) const {
    PortListeners result;
    if (port < 1 || port > 65535) return result;
    if (m_kernel)
        if (const auto sockets = m_kernel->listeningTcp()) return kernelListeners(port, *sockets);
    const QString readError =
        locDirect("Nie można odczytać procesu nasłuchującego na porcie %1.",
                  "Unable to read listening process on port %1.")
            .arg(port);
    // A port the kernel lists no listening socket on is free: lsof, which reads every descriptor
    // of the machine whatever port it is asked about, and takes seconds on a busy one, is not run.
    if (kernelListens(port) == false) return result;
    // Reached when the tables show a listener or could not be read. Without lsof its process
    // cannot be named, so this is an error and not an empty result.
    if (m_tools.lsof.isEmpty()) {
        result.error = readError;
        return result;
    }
    // Its work is the whole listing's, so it gets the listing's time.
    const ProcessRun run = m_runner->run(
        m_tools.lsof,
        {"-w", "-nP", "-a", "-iTCP:" + QString::number(port), "-sTCP:LISTEN", "-t"},
        kListingTimeoutMs);
    if (run.outcome == ProcessRun::Outcome::FailedToStart) {
        result.error = run.error;
        return result;
    }
    // lsof also ends with status 1 when it finds nothing, so 1 alone is no error here; the check
    // further down separates that from a real one.
    if (!run.exited() || run.exitStatus > 1) {
        result.error = readError;
        return result;
    }
    for (const QString& word : words(run.output)) {
        const auto pid = parsePid(word);
        if (pid && !result.pids.contains(*pid)) result.pids.append(*pid);
    }
    // Status 1 with text but no pid in it means a message was printed instead of a result.
    // Treating that as empty would report the port as free.
    if (run.exitStatus == 1 && !run.output.trimmed().isEmpty() && result.pids.isEmpty()) {
        result.error = locDirect("Nie udało się sprawdzić portu %1. lsof zgłosił błąd; nie "
                                 "potwierdzono zatrzymania.",
                                 "Failed to check port %1. lsof reported an error; stop not verified.")
                           .arg(port);
        return result;
    }
    // lsof run by an ordinary user does not see other users' sockets; the kernel does.
    if (result.pids.isEmpty()) result.unseenListener = kernelListens(port).value_or(false);
    return result;
}

// ---- launcher recognition ----

bool ServerControl::belongs(const QString& path, const QString& projectPath) {
    // Both sides are resolved, so a link on either one does not break the comparison.
    return belongsResolved(resolvedPath(path), resolvedPath(projectPath));
}

// Expects paths that resolvedPath has already treated. The added slash keeps "/srv/app2" out of
// the project "/srv/app", while "/srv/app/web" is inside it.
bool ServerControl::belongsResolved(const QString& candidate, const QString& project) {
    // The root folder contains the working directory of every process, so as a project it owns
    // none.
    if (project == QLatin1String("/")) return false;
    return candidate == project || candidate.startsWith(project + '/');
}

// Judges a command line by its words. Wrappers are peeled off by calling itself on the rest: "sh
// -c npm run dev" becomes "npm run dev", which matches. Each such call drops at least two words,
// so it comes to an end. A command not recognised gives false, which stops the climb in
// projectLauncher.
bool ServerControl::isProjectLauncher(const QString& commandLine) {
    const QStringList w = words(commandLine.toLower().trimmed());
    if (w.isEmpty()) return false;
    const QString tool = pathTail(w[0]);
    const QStringList args = w.mid(1);
    // A missing word reads as an empty string, so the comparisons below need no length check.
    const QString first = args.value(0);
    const QString second = args.value(1);
    static const QStringList shells{"sh", "zsh", "bash"};
    static const QStringList packageManagers{"npm", "pnpm", "yarn", "bun"};
    static const QStringList scripts{"dev", "start", "serve", "watch"};
    static const QStringList serverTools{"uvicorn", "gunicorn", "nodemon", "vite", "next", "tsx"};
    static const QStringList nodeToolPaths{"/vite/",    "/next/",       "/nodemon/", "/tsx/",
                                           "/npm-cli.js", "/pnpm.cjs", "/yarn.js"};
    auto beginsWith = [&](const QStringList& prefix) {
        return args.size() >= prefix.size() && args.mid(0, prefix.size()) == prefix;
    };

    if (shells.contains(tool)) {
        // Accepts the option as a separate "-c". A plain interactive shell gives false, which
        // keeps the user's own terminal from being taken for a launcher.
        if (first == QLatin1String("-c") && args.size() >= 2) return isProjectLauncher(args.mid(1).join(' '));
        return false;
    }
    if (packageManagers.contains(tool)) {
        if (first == QLatin1String("run") && scripts.contains(second)) return true;
        // The other managers run scripts without "run", so "yarn dev" matches; for npm the word
        // "run" is required.
        return tool != QLatin1String("npm") && scripts.contains(first);
    }
    if (tool == QLatin1String("uv") || tool == QLatin1String("poetry")) {
        if (first == QLatin1String("run") && args.size() >= 2) return isProjectLauncher(args.mid(1).join(' '));
        return false;
    }
    // The prefix also covers versioned names such as "python3" and "python3.12".
    if (tool.startsWith(QLatin1String("python"))) {
        if (beginsWith({"-m", "uvicorn"}) || beginsWith({"-m", "flask"}) || beginsWith({"-m", "gunicorn"}))
            return true;
        return !args.isEmpty() && pathTail(first) == QLatin1String("manage.py") &&
               args.contains(QLatin1String("runserver"));
    }
    // tsx on its own runs a script once, so it counts only in its watch form.
    if (serverTools.contains(tool)) return tool != QLatin1String("tsx") || first == QLatin1String("watch");
    if (tool == QLatin1String("node")) {
        // The first argument that is not an option is taken as the script, and it alone decides.
        // "node --inspect /srv/app/node_modules/vite/bin/vite.js" matches through "/vite/".
        for (const QString& a : args) {
            if (a.startsWith('-')) continue;
            return std::any_of(nodeToolPaths.begin(), nodeToolPaths.end(),
                               [&](const QString& p) { return a.contains(p); });
        }
        return false;
    }
    if (tool == QLatin1String("cargo") || tool == QLatin1String("dotnet"))
        return first == QLatin1String("run") || first == QLatin1String("watch");
    if (tool == QLatin1String("go")) return first == QLatin1String("run");
    // PHP's built-in server is started with a capital -S; the line was put in lower case above,
    // hence the small letter.
    if (tool == QLatin1String("php")) return beginsWith({"artisan", "serve"}) || first == QLatin1String("-s");
    if (tool == QLatin1String("flask")) return args.contains(QLatin1String("run"));
    if (tool == QLatin1String("rails")) return first == QLatin1String("server") || first == QLatin1String("s");
    if (tool == QLatin1String("bundle")) return beginsWith({"exec", "rails", "server"});
    return false;
}

// The launcher uses the answer to choose the text shown after a stop. The words may stand anywhere
// after the tool, so "docker compose -f dev.yml up -d" matches despite the options between them.
bool ServerControl::mayLeaveComposeContainersRunning(const QString& command) {
    const QStringList w = words(command.toLower());
    if (w.isEmpty()) return false;
    const QString tool = pathTail(w[0]);
    const QStringList rest = w.mid(1);
    if (tool == QLatin1String("docker-compose")) return rest.contains(QLatin1String("up"));
    if (tool == QLatin1String("docker"))
        return rest.contains(QLatin1String("compose")) && rest.contains(QLatin1String("up"));
    return false;
}

// Climbs parent by parent while each works in the project folder, belongs to the user and has a
// recognised command. For a listener under "sh -c vite" under "npm run dev" under "bash", the
// result is the npm process. An absent result with an empty `failure` means there is no launcher
// above.
std::optional<ServerControl::Identity> ServerControl::projectLauncher(qint32 pid, const QString& projectPath,
                                                                      QString& failure) const {
    std::optional<Identity> result;
    qint32 current = pid;
    const quint32 uid = m_runner->userId();
    // Bounds the climb to eight accepted parents.
    for (int accepted = 0; accepted < 8;) {
        const auto parent = parentOf(current);
        if (!parent || *parent < 2 || *parent == m_runner->ownPid()) break;  // gone, or at the top
        const auto folder = cwd(*parent);
        if (!folder || !belongs(*folder, projectPath)) break;
        const auto parentIdentity = identity(*parent, &failure);
        if (!failure.isEmpty()) return std::nullopt;
        if (!parentIdentity || parentIdentity->owner != uid) break;
        const QString command = commandLines({*parent}).value(*parent);
        if (!isProjectLauncher(command)) break;
        // Keeps the highest parent accepted so far, so a later parent that does not qualify ends
        // the climb without losing it.
        result = parentIdentity;
        current = *parent;
        ++accepted;
    }
    return result;
}

// The owner and folder are read again, because the pid comes from an earlier scan. An empty list
// means either that the process does not qualify or that a look failed, which `failure` tells
// apart.
QList<ServerControl::Identity> ServerControl::projectTargets(qint32 listener, const QString& projectPath,
                                                             QString& failure) const {
    const auto own = identity(listener, &failure);
    if (!own || own->owner != m_runner->userId()) return {};
    const auto folder = cwd(listener);
    if (!folder || !belongs(*folder, projectPath)) return {};
    const auto launcher = projectLauncher(listener, projectPath, failure);
    if (!failure.isEmpty()) return {};
    // When a launcher is found, the listener is not added by itself: it is among the launcher's
    // descendants, collected below.
    const Identity root = launcher.value_or(*own);
    QList<Identity> targets{root};
    targets.append(descendants(root.pid, failure));
    if (!failure.isEmpty()) return {};
    return targets;
}

// ---- launch script ----

QString ServerControl::shellQuoted(const QString& text) {
    // Nothing is expanded between single quotes, and a quote in the text closes them, adds an
    // escaped one and opens them again: it's becomes 'it'\''s'.
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return '\'' + quoted + '\'';
}

// Builds the script in a fixed order: enter the folder, close the status descriptor, pick Node,
// put the virtual environment first on PATH, export the project's variables, run the command.
// Variables come after the tool set-up, so a PATH of the project's own has the last word. The
// command goes in unquoted because the shell has to parse it, while the path and values are
// quoted.
QString ServerControl::launchScript(const QString& path, const QString& command,
                                    const QMap<QString, QString>& variables) {
    // Names go into the script unquoted, so one that is not a plain shell name is left out without
    // a message.
    static const QRegularExpression shellName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList exports;
    // A map's keys come in character-code order: upper-case names before lower-case ones.
    for (const QString& name : variables.keys())
        if (shellName.match(name).hasMatch())
            exports.append("export " + name + "=" + shellQuoted(variables.value(name)));
    // The marker is for the user reading the output; the launcher learns of the refusal from the
    // status descriptor alone, which is closed before anything of the project runs.
    const QString status = QString::number(ProjectFolderAccess::kStatusDescriptor);
    // The second echo sends a line to the status descriptor, and the redirection around it hides
    // the shell's complaint if that descriptor is not open. Exiting at once keeps the command from
    // running in the wrong folder.
    const QString denied = " || { echo " + QString::fromLatin1(ProjectFolderAccess::kMarker) + " >&2; { echo >&" +
                           status + "; } 2>/dev/null; exit 72; }";
    // nvm is loaded when the folder has a .nvmrc or no node is found; "--no-use" leaves the choice
    // to the next line, which tries the project's version and then the default one. ".venv" wins
    // over "venv" when both exist. The descriptor is closed with exec, which acts on the script's
    // own shell, so nvm and the command do not inherit it.
    const QStringList lines{
        "cd -- " + shellQuoted(path) + denied,
        "/bin/pwd -P >/dev/null" + denied,
        "exec " + status + ">&-",
        R"(if [ -s "$HOME/.nvm/nvm.sh" ] && { [ -f .nvmrc ] || ! command -v node >/dev/null 2>&1; }; then)",
        R"(  . "$HOME/.nvm/nvm.sh" --no-use)",
        R"(  nvm use --silent >/dev/null 2>&1 || nvm use --silent default >/dev/null 2>&1)",
        "fi",
        "if [ -d .venv/bin ]; then",
        R"(  export VIRTUAL_ENV="$PWD/.venv")",
        R"(  export PATH="$VIRTUAL_ENV/bin:$PATH")",
        "elif [ -d venv/bin ]; then",
        R"(  export VIRTUAL_ENV="$PWD/venv")",
        R"(  export PATH="$VIRTUAL_ENV/bin:$PATH")",
        "fi",
        exports.join('\n'),
        command,
    };
    // Without variables the joined exports are empty and leave a blank line. The command stands
    // last, so its exit status becomes that of the script.
    return lines.join('\n');
}
