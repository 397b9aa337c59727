/*
 * Plays a small process world from one table of fake processes. The ps and lsof output, the /proc
 * files and links, and the effect of signals are all derived from that table, so a process removed
 * by a signal vanishes from each view at once. Calls are recorded for the test to inspect. A mutex
 * guards the table and the records; the hooks beforeRun, respond, afterSignal and onSleep run with
 * it released, so they may change the table.
 */
#include "support/FakeProcessRunner.h"

#include "support/TestEnv.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <utility>

namespace {
// Reads the comma-separated list after -p: "-p 12,34" gives 12 and 34. Without the flag, or with
// nothing after it, the list is empty.
QList<qint32> pidArgument(const QStringList& args) {
    QList<qint32> pids;
    const qsizetype at = args.indexOf("-p");
    if (at < 0 || at + 1 >= args.size()) return pids;
    for (const QString& t : args[at + 1].split(',')) pids.append(t.toInt());
    return pids;
}
}  // namespace

FakeProcess fakeProcess(qint32 pid, qint32 ppid, const QString& args, QList<int> ports, const QString& cwd) {
    FakeProcess p;
    p.pid = pid;
    p.ppid = ppid;
    p.args = args;
    p.ports = ports;
    p.cwd = cwd;
    return p;
}

QString processFixture(const QString& name) {
    QFile file(fixturePath("processes/" + name));
    // A fixture that cannot be opened yields a null string, not a failure.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ProcessRun FakeProcessRunner::exited(int status, const QString& output) {
    ProcessRun r;
    r.outcome = ProcessRun::Outcome::Exited;
    r.exitStatus = status;
    r.output = output;
    return r;
}

void FakeProcessRunner::can(const QString& commandLine, const ProcessRun& answer) {
    std::lock_guard lock(m_mutex);
    m_canned.insert(commandLine, answer);
}

ProcessRun FakeProcessRunner::run(const QString& program, const QStringList& args, int) {
    const QStringList whole = QStringList{program} + args;
    {
        std::lock_guard lock(m_mutex);
        m_runs.append(whole);
    }
    // Runs before any answer is looked up, so a change it makes to the table shows in this very
    // run.
    if (beforeRun) beforeRun(whole);
    {
        std::lock_guard lock(m_mutex);
        // A canned answer wins over respond, and respond over the table. The key is the whole
        // command line joined by single spaces, so it must match exactly.
        const auto canned = m_canned.constFind(whole.join(' '));
        if (canned != m_canned.constEnd()) return *canned;
    }
    if (respond)
        if (std::optional<ProcessRun> given = respond(whole)) return *given;
    std::lock_guard lock(m_mutex);
    return answer(program, args);
}

QString FakeProcessRunner::userName(quint32 id) const {
    if (id == 0) return "root";
    if (id == 65534) return "nobody";
    return "user" + QString::number(id);
}

// Builds the output from the table; the caller must hold the mutex.
ProcessRun FakeProcessRunner::answer(const QString& program, const QStringList& args) {
    QString out;
    if (program.endsWith("/ps")) {
        if (args == QStringList{"-axo", "pid=,ppid="}) {
            for (const FakeProcess& p : m_table)
                out += QString("%1 %2\n").arg(p.pid, 7).arg(p.ppid, 7);
            return exited(0, out);
        }
        const QList<qint32> pids = pidArgument(args);
        bool any = false;
        // Rows follow the order of the requested pids, and unknown pids are skipped. The exit
        // status is 1 only when none of them exists.
        for (qint32 pid : pids) {
            for (const FakeProcess& p : m_table) {
                if (p.pid != pid) continue;
                any = true;
                // contains() compares whole arguments, so this format does not also catch the
                // longer one with lstart.
                if (args.contains("pid=,uid=,stat="))
                    out += QString("%1 %2 %3\n").arg(p.pid, 7).arg(p.uid, 5).arg(p.zombie ? "Z" : "S");
                else if (args.contains("pid=,uid=,stat=,lstart="))
                    out += QString("%1 %2 %3    %4\n")
                               .arg(p.pid, 7)
                               .arg(p.uid, 5)
                               .arg(p.zombie ? "Z" : "S")
                               .arg(p.started);
                else if (args.contains("pid=,args="))
                    out += QString("%1 %2\n").arg(p.pid, 7).arg(p.args);
                else if (args.contains("ppid="))
                    out += QString("%1 %2\n").arg(p.ppid, 7).arg(p.args);
            }
        }
        return exited(any ? 0 : 1, out);
    }
    if (program.endsWith("/lsof")) {
        if (args.contains("-Fpn")) {
            const QList<qint32> pids = pidArgument(args);
            for (const FakeProcess& p : m_table) {
                // Zombies and processes that visible() rejects are missing from lsof, though ps
                // still lists them.
                if (!visible(p) || p.zombie || !pids.contains(p.pid) || p.ports.isEmpty()) continue;
                out += QString("p%1\n").arg(p.pid);
                // The descriptor number is made up from the port: 8080 % 7 is 2, so port 8080 gets
                // f12.
                for (int port : p.ports) out += QString("f%1\nn%2:%3\n").arg(10 + port % 7).arg(p.listenHost).arg(port);
            }
            return exited(out.isEmpty() ? 1 : 0, out);
        }
        if (args.contains("-t")) {
            const QString portArg = args.filter("-iTCP:").value(0);
            // Skips the six characters of "-iTCP:", so "-iTCP:8080" gives 8080.
            const int port = portArg.mid(6).toInt();
            for (const FakeProcess& p : m_table)
                if (visible(p) && !p.zombie && p.ports.contains(port)) out += QString::number(p.pid) + "\n";
            return exited(out.isEmpty() ? 1 : 0, out);
        }
        out = "COMMAND     PID   USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";
        int rows = 0;
        for (const FakeProcess& p : m_table) {
            if (!visible(p) || p.zombie) continue;
            // Without a comm, the name is the base name of the first word: "/usr/bin/node a.js"
            // gives "node".
            const QString name = p.comm.isEmpty() ? p.args.section(' ', 0, 0).section('/', -1) : p.comm;
            for (int port : p.ports) {
                out += QString("%1 %2 %3    3u  %4  15692      0t0  TCP *:%5 (LISTEN)\n")
                           .arg(QString(name).replace(" ", "\\x20").left(9), -9)
                           .arg(p.pid, 6)
                           .arg(userName(p.uid), 6)
                           .arg(p.ipType)
                           .arg(port);
                ++rows;
            }
        }
        // With no listeners the header is dropped too, and the status is 1.
        return rows ? exited(0, out) : exited(1, "");
    }
    // Programs other than ps and lsof fail as not found.
    ProcessRun failed;
    failed.error = "No such file or directory";
    return failed;
}

int FakeProcessRunner::sendSignal(qint32 pid, int signal) {
    {
        std::lock_guard lock(m_mutex);
        m_sent.append({pid, signal});
        const auto it = std::find_if(m_table.begin(), m_table.end(),
                                     [&](const FakeProcess& p) { return p.pid == pid; });
        // A zombie still has a pid, so the signal succeeds without effect and without calling
        // afterSignal.
        if (it == m_table.end() || it->zombie) return it == m_table.end() ? ESRCH : 0;
        // As on Unix, only root may signal a process of another user.
        if (uid != 0 && it->uid != uid) return EPERM;
        // Other signals, 0 included, are accepted but leave the process in the table.
        const bool dies = (signal == SIGTERM && !it->ignoresTerm) || (signal == SIGKILL && !it->unkillable);
        if (dies) m_table.erase(it);
    }
    if (afterSignal) afterSignal(pid, signal);
    return 0;
}

QStringList FakeProcessRunner::takeFileReads() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_fileReads, {});
}

std::optional<QString> FakeProcessRunner::readLink(const QString& path) {
    std::lock_guard lock(m_mutex);
    // Recorded before the lookup, so failed reads count too.
    m_fileReads.append(path);
    for (const FakeProcess& p : m_table) {
        if (p.zombie) continue;
        if (path == QString("/proc/%1/cwd").arg(p.pid)) return p.cwd;
        // Another user's executable link cannot be read.
        if (path == QString("/proc/%1/exe").arg(p.pid) && visible(p)) {
            // A set exe wins; otherwise the first word of args serves if it is an absolute path.
            // "node a.js" therefore has no link.
            if (p.exe) return p.exe;
            const QString first = p.args.section(' ', 0, 0);
            if (first.startsWith('/')) return first;
        }
    }
    return std::nullopt;
}

QList<qint32> FakeProcessRunner::processIds() {
    std::lock_guard lock(m_mutex);
    QList<qint32> pids;
    for (const FakeProcess& p : m_table) pids.append(p.pid);
    return pids;
}

std::optional<QByteArray> FakeProcessRunner::readFile(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_fileReads.append(path);
    // Called with the mutex held, unlike the other hooks.
    if (unreadable && unreadable(path)) return std::nullopt;
    for (const FakeProcess& p : m_table) {
        const QString dir = QString("/proc/%1/").arg(p.pid);
        if (!path.startsWith(dir)) continue;
        const QString file = path.mid(dir.size());
        // As in Linux, arguments end in NUL and a zombie has none. Each space splits, so an
        // argument containing one cannot be represented.
        if (file == "cmdline") return p.zombie ? QByteArray() : p.args.toUtf8().replace(' ', '\0') + '\0';
        if (file == "comm") {
            const QString name = p.comm.isEmpty() ? p.args.section(' ', 0, 0).section('/', -1) : p.comm;
            // The kernel keeps at most 15 bytes of the name.
            return name.toUtf8().left(15) + '\n';
        }
        if (file == "status") return QString("Name:\tx\nUid:\t%1\t%1\t%1\t%1\n").arg(p.uid).toUtf8();
        if (file == "stat") {
            // The start tick stands for the start time: same text, same tick.
            QString fields = QString("%1 (%2) %3 %4").arg(p.pid).arg(p.comm).arg(p.zombie ? "Z" : "S").arg(p.ppid);
            // Fills fields 5 to 21 so that the start time lands in field 22, where readers of stat
            // expect it.
            for (int field = 5; field <= 21; ++field) fields += " 0";
            fields += " " + QString::number(p.startTicks.value_or(qHash(p.started)));
            return (fields + " 0 0\n").toUtf8();
        }
    }
    if (path == "/proc/stat")
        return "cpu  10 0 10 100 0 0 0 0 0 0\n" + (bootTime ? "btime " + QByteArray::number(*bootTime) + "\n" : "");
    // Other paths, /proc/net/tcp6 among them, read as a table without sockets.
    if (path != "/proc/net/tcp") return QByteArray("  sl  local_address rem_address   st\n");
    QByteArray table = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
    // Hidden ports show up here without an owner in lsof. The set gives a port shared by two
    // processes a single row.
    QSet<int> ports = hiddenPorts;
    for (const FakeProcess& p : m_table)
        if (!p.zombie)
            for (int port : p.ports) ports.insert(port);
    int n = 0;
    // Ports are four upper-case hex digits, so 8080 becomes 1F90; state 0A means listening.
    for (int port : ports)
        table += QString("   %1: 00000000:%2 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0\n")
                     .arg(n++)
                     .arg(port, 4, 16, QChar('0'))
                     .toUpper()
                     .toLatin1();
    return table;
}

void FakeProcessRunner::sleepMs(int ms) {
    int total;
    {
        std::lock_guard lock(m_mutex);
        m_slept += ms;
        total = m_slept;
    }
    // No time really passes. The hook gets the running total: sleeps of 100 and 250 report 100 and
    // 350.
    if (onSleep) onSleep(total);
}

void FakeProcessRunner::add(const FakeProcess& p) {
    std::lock_guard lock(m_mutex);
    m_table.append(p);
}

void FakeProcessRunner::remove(qint32 pid) {
    std::lock_guard lock(m_mutex);
    m_table.removeIf([&](const FakeProcess& p) { return p.pid == pid; });
}

void FakeProcessRunner::update(qint32 pid, const std::function<void(FakeProcess&)>& change) {
    std::lock_guard lock(m_mutex);
    // The change runs under the mutex; an unknown pid changes nothing.
    for (FakeProcess& p : m_table)
        if (p.pid == pid) change(p);
}

bool FakeProcessRunner::exists(qint32 pid) {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_table.begin(), m_table.end(), [&](const FakeProcess& p) { return p.pid == pid; });
}

QList<FakeProcessRunner::Sent> FakeProcessRunner::sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

QList<QStringList> FakeProcessRunner::runs() {
    std::lock_guard lock(m_mutex);
    return m_runs;
}

int FakeProcessRunner::runsOf(const QString& program, const QString& firstArg) {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_runs.begin(), m_runs.end(), [&](const QStringList& r) {
        // The program matches by its ending, so "/ps" finds "/bin/ps", but the first argument must
        // be equal.
        return r.value(0).endsWith(program) && r.value(1) == firstArg;
    }));
}

int FakeProcessRunner::sleptMs() {
    std::lock_guard lock(m_mutex);
    return m_slept;
}
