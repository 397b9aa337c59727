// The port scan on a desktop that holds many open files: the steady scan beside ss -ltn (no
// process column) and the old lsof scan, with 0, 10,000 and 40,000 files held open by another
// process of the same user, then the idle CPU of a scan every 2 s (and of the real program when
// given with --program PATH; run it under xvfb-run, in trayer's tray when it is installed: its
// share of a core, then its system calls counted by strace). Prints wall and CPU time, children
// included. Some 500 processes run throughout. --idle-only measures the program alone, with
// 40,000 files held open.
//
//   PortScanBenchmark [--program PATH] [--idle-seconds N] [--idle-only]
#include "servers/KernelListing.h"
#include "servers/ProcessManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kListeners = 20;
constexpr int kProcesses = 500;
constexpr int kRounds = 15;
constexpr int kScanIntervalMs = 2000;

double cpuSeconds() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(self.ru_utime) + secs(self.ru_stime) + secs(children.ru_utime) + secs(children.ru_stime);
}

struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
};

Figures measure(const std::function<void()>& once) {
    once();  // warm caches; for the scan, the first look-up of every socket
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    for (int i = 0; i < kRounds; ++i) once();
    return {double(wall.nsecsElapsed()) / 1e6 / kRounds, (cpuSeconds() - cpu0) * 1000 / kRounds};
}

void print(const char* name, const Figures& f) {
    std::printf("  %-36s wall %8.2f ms   cpu %8.2f ms\n", name, f.wallMs, f.cpuMs);
}

// Child processes that do their set-up, report ready and wait to be killed, each in its own
// process group.
class Children {
public:
    ~Children() { stop(); }
    bool start(const char* name, const std::function<bool()>& body) {
        int ready[2];
        if (pipe(ready) != 0) return false;
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            setpgid(0, 0);
            prctl(PR_SET_NAME, name, 0, 0, 0);
            close(ready[0]);
            if (!body()) _exit(1);
            if (write(ready[1], "x", 1) != 1) _exit(1);
            for (;;) pause();
        }
        setpgid(pid, pid);
        m_pids.append(pid);
        close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        const bool ok = poll(&wait, 1, 60000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return ok;
    }
    void stop() {
        for (pid_t pid : m_pids) kill(-pid, SIGKILL);
        for (pid_t pid : m_pids) waitpid(pid, nullptr, 0);
        m_pids.clear();
    }

private:
    QList<pid_t> m_pids;
};

bool listenLoopback(bool v6) {
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    }
    return listen(fd, 16) == 0;
}

// What a browser or an editor holds: files of a profile (many opened more than once), pipes,
// local sockets and event descriptors. Runs in the child.
bool holdFiles(const QByteArray& folder, int count) {
    const rlim_t needed = rlim_t(count) + 64;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = needed;
        if (limit.rlim_max < needed) limit.rlim_max = needed;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    }
    char path[4096];
    for (int held = 0; held < count;) {
        const int kind = held % 10;
        if (kind < 5) {
            snprintf(path, sizeof path, "%s/file-%d", folder.constData(), (held / 10) % 400);
            if (open(path, O_RDONLY) < 0) return false;
            ++held;
        } else if (kind < 7 && held + 2 <= count) {
            int p[2];
            if (pipe(p) != 0) return false;
            held += 2;
        } else if (kind < 9 && held + 2 <= count) {
            int s[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) return false;
            held += 2;
        } else {
            if (eventfd(0, 0) < 0) return false;
            ++held;
        }
    }
    return true;
}

// Holders of `count` files: one process when its limit can be raised that far, else several
// (without CAP_SYS_RESOURCE the hard limit, often 20,000 in containers, caps each).
bool startHolders(Children& children, const QByteArray& folder, int count) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    bool canRaise = limit.rlim_max >= rlim_t(count) + 64;
    if (!canRaise) {  // needs CAP_SYS_RESOURCE; the children inherit the raised limit
        rlimit raised = limit;
        raised.rlim_max = rlim_t(count) + 64;
        canRaise = setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    const int perProcess = canRaise ? count : int(limit.rlim_max) - 64;
    int processes = 0;
    for (int left = count; left > 0; left -= perProcess, ++processes) {
        const int here = std::min(left, perProcess);
        if (!children.start("firefox-esr", [&] { return holdFiles(folder, here); })) return false;
    }
    std::printf("  (%d files held by %d process%s)\n", count, processes, processes == 1 ? "" : "es");
    return true;
}

double processCpuSeconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime, stime, cutime, cstime: fields 14 to 17, counted from the state (3rd) on.
    double ticks = 0;
    for (int i = 11; i <= 14 && i < f.size(); ++i) ticks += f[i].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Every system call of a process and its threads over `seconds`, by strace -c -f; absent without strace.
std::optional<qint64> countSyscalls(qint64 pid, int seconds, QString* table) {
    const QString strace = Tools::firstExecutable({"/usr/bin/strace", "/bin/strace"});
    if (strace.isEmpty()) return std::nullopt;
    QTemporaryDir dir;
    const QString out = dir.path() + "/strace.txt";
    QProcess tracer;
    tracer.start(strace, {"-c", "-f", "-o", out, "-p", QString::number(pid)});
    if (!tracer.waitForStarted(5000)) return std::nullopt;
    QThread::sleep(seconds);
    ::kill(pid_t(tracer.processId()), SIGINT);
    tracer.waitForFinished(10000);
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(f.readAll());
    *table = text;
    // The last line: "100.00  0.001  ...  total" with the count in the fourth column.
    for (const QString& line : text.split('\n')) {
        const QStringList cols = line.simplified().split(' ');
        if (cols.size() >= 5 && cols.last() == "total") return cols[3].toLongLong();
    }
    return std::nullopt;
}

// The program with every feature on, its first-run wizard done, in a home of its own.
void idleProgram(const QString& program, int seconds) {
    QTemporaryDir home;
    const QString config = home.path() + "/.config";
    QDir().mkpath(config + "/Tolvane");
    QFile defaults(config + "/Tolvane/defaults.json");
    defaults.open(QIODevice::WriteOnly);
    const QJsonObject settings{{"hasCompletedOnboarding", true}, {"showSystemStats", true},
                               {"collectSystemMetrics", true},   {"enableClipboardHistory", true},
                               {"notifyOnLongUptime", true},     {"notifyOnHighEnergyUsage", true},
                               {"notifyOnLowDiskSpace", true},   {"notifyOnThermalPressure", true}};
    defaults.write(QJsonDocument(QJsonObject{{"TolvaneSettings",
                                              QString::fromLatin1(QJsonDocument(settings).toJson().toBase64())}})
                       .toJson());
    defaults.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    env.insert("XDG_STATE_HOME", home.path() + "/.local/state");
    env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Idle means in its tray: without one the program shows its no-tray window, gauges and all.
    QProcess tray;
    const QString trayer = Tools::firstExecutable({"/usr/bin/trayer"});
    if (!trayer.isEmpty()) {
        tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        tray.waitForStarted(5000);
        QThread::sleep(1);
    }
    std::printf("  tray: %s\n", tray.state() == QProcess::Running ? "trayer" : "none (the no-tray window shows)");
    p.start(program);
    if (!p.waitForStarted(10000)) {
        std::printf("  the program did not start\n");
        return;
    }
    QThread::sleep(10);  // let start-up settle
    const double cpu0 = processCpuSeconds(p.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(seconds);
    const double cpu = processCpuSeconds(p.processId()) - cpu0;
    std::printf("  idle program over %d s: cpu %.3f s = %.3f %% of one core (goal under 0.15 %%)\n", seconds, cpu,
                100.0 * cpu / (double(wall.elapsed()) / 1000));
    // Counted in a window of its own: tracing slows every call it counts.
    QString table;
    if (const auto calls = countSyscalls(p.processId(), seconds, &table)) {
        std::printf("  system calls over %d s (strace -c -f -p): %lld = %.1f a second (goal under 60)\n", seconds,
                    *calls, double(*calls) / seconds);
        std::printf("%s\n", qPrintable(table));
    } else {
        std::printf("  system calls: strace is missing or failed\n");
    }
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished(2000);
    tray.terminate();
    tray.waitForFinished(2000);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString program;
    int idleSeconds = 30;
    bool idleOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--idle-only") idleOnly = true;
        if (i + 1 == args.size()) continue;
        if (args[i] == "--program") program = args[i + 1];
        if (args[i] == "--idle-seconds") idleSeconds = args[i + 1].toInt();
    }
    const Tools& tools = Tools::system();
    const QString ss = Tools::firstExecutable({"/usr/bin/ss", "/bin/ss"});
    if (ss.isEmpty()) {
        std::fprintf(stderr, "ss is missing\n");
        return 1;
    }
    QTemporaryDir profile;
    for (int i = 0; i < 400; ++i) {
        QFile f(profile.path() + QString("/file-%1").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(512, 'x'));
    }

    Children listeners;
    for (int i = 0; i < kListeners; ++i)
        if (!listeners.start("node", [i] { return listenLoopback(i % 2); })) {
            std::fprintf(stderr, "a listener did not start\n");
            return 1;
        }

    const auto runner = ProcessRunner::system();
    auto scanOnce = [](ProcessManager& manager) {
        QEventLoop loop;
        QObject::connect(&manager, &ProcessManager::scanCompleted, &loop, &QEventLoop::quit);
        manager.scanActivePorts();
        loop.exec();  // the main thread sleeps until the result arrives
    };
    std::printf("%d listeners named node, %d rounds per figure\n", kListeners, kRounds);
    // The rest of a desktop: some 500 processes in all.
    Children others;
    const int running = int(QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs).size());
    for (int i = running; i < kProcesses; ++i)
        if (!others.start(i % 3 ? "bash" : "gjs", [] { return true; })) break;
    std::printf("%d processes running\n", int(QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs).size()));
    for (int files : {0, 10000, 40000}) {
        if (idleOnly && files != 40000) continue;
        std::printf("\n%d open files held by another process\n", files);
        Children holders;
        if (files > 0 && !startHolders(holders, profile.path().toLocal8Bit(), files)) {
            std::fprintf(stderr, "could not hold %d files\n", files);
            return 1;
        }
        if (idleOnly) {
            if (program.isEmpty()) std::fprintf(stderr, "--idle-only needs --program PATH\n");
            else idleProgram(program, idleSeconds);
            continue;
        }
        ProcessManager scan;
        QElapsedTimer first;
        first.start();
        const double firstCpu0 = cpuSeconds();
        scanOnce(scan);
        std::printf("  %-36s wall %8.2f ms   cpu %8.2f ms   (%d rows)\n", "first scan (every socket new)",
                    double(first.nsecsElapsed()) / 1e6, (cpuSeconds() - firstCpu0) * 1000,
                    int(scan.devProcesses().size()));
        const Figures steady = measure([&] { scanOnce(scan); });
        const Figures ssFigures = measure([&] { runner->run(ss, {"-ltn"}, ServerControl::kListingTimeoutMs); });
        print("steady scan", steady);
        // Its parts, each on its own.
        const auto kernel = KernelSockets::system();
        const auto sockets = kernel->listeningTcp().value_or(QList<KernelSockets::Listener>{});
        SocketOwnerCache owners;
        QHash<quint64, QList<SocketOwnerCache::Holder>> held;
        print("  socket list (netlink)", measure([&] { kernel->listeningTcp(); }));
        print("  kept holders checked", measure([&] { held = owners.holders(*kernel, sockets, getuid()); }));
        QList<qint32> pids;
        print("  lsof lines from kernel facts", measure([&] {
                  pids.clear();
                  for (const auto& row : ProcessManager::devListeners(KernelListing::lines(*kernel, sockets, held)))
                      if (!pids.contains(row.pid)) pids.append(row.pid);
              }));
        print("  command lines and folders", measure([&] {
                  scan.control()->commandLines(pids);
                  scan.control()->workingDirectories(pids);
              }));
        print("  identities from /proc", measure([&] { scan.control()->kernelIdentities(pids); }));
        print("ss -ltn", ssFigures);
        std::printf("  steady scan / ss -ltn: wall %.2fx, cpu %.2fx (goal at most 1.5x)\n",
                    steady.wallMs / ssFigures.wallMs, steady.cpuMs / ssFigures.cpuMs);
        if (!tools.lsof.isEmpty()) {
            ProcessManager lsofScan(runner, tools);
            print("lsof scan, for comparison", measure([&] { scanOnce(lsofScan); }));
        }

        if (files == 40000) {
            std::printf("\nidle, %d listeners and %d open files\n", kListeners, files);
            const double cpu0 = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&] { scan.scanActivePorts(); });
            timer.start(kScanIntervalMs);
            QTimer::singleShot(idleSeconds * 1000, &app, &QCoreApplication::quit);
            app.exec();
            const double cpu = cpuSeconds() - cpu0;
            std::printf("  scan every 2 s over %d s: cpu %.3f s = %.3f %% of one core\n", idleSeconds, cpu,
                        100.0 * cpu / (double(wall.elapsed()) / 1000));
            if (!program.isEmpty()) idleProgram(program, idleSeconds);
        }
    }
    return 0;
}
