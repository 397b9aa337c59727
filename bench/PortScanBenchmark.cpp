// One port-scan cycle with 20 development listeners among a few hundred processes, beside a
// bare lsof listing and ss measured in the same run. Prints wall and CPU time (children included).
#include "servers/ProcessManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kListeners = 20;
constexpr int kIdle = 300;
constexpr int kRounds = 15;

const char* const kListenerScript = R"(use strict; use IO::Socket::IP;
$| = 1;
my @kids;
for (1..$ARGV[0]) {
  my $pid = fork();
  if ($pid == 0) {
    my $s = IO::Socket::IP->new(LocalHost => '127.0.0.1', LocalPort => 0, Listen => 5) or die;
    print $s->sockport, "\n";
    sleep 3600; exit 0;
  }
  push @kids, $pid;
}
$SIG{TERM} = sub { kill 'KILL', @kids; exit 0; };
sleep 3600;
)";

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
    once();  // warm caches
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    for (int i = 0; i < kRounds; ++i) once();
    return {double(wall.nsecsElapsed()) / 1e6 / kRounds, (cpuSeconds() - cpu0) * 1000 / kRounds};
}

void print(const char* name, const Figures& f) {
    std::printf("%-40s wall %8.2f ms   cpu %8.2f ms\n", name, f.wallMs, f.cpuMs);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Tools& tools = Tools::system();
    if (tools.lsof.isEmpty() || tools.ps.isEmpty()) {
        std::fprintf(stderr, "lsof or ps missing\n");
        return 1;
    }
    QTemporaryDir dir;
    QFile::link("/usr/bin/perl", dir.path() + "/node");
    QFile script(dir.path() + "/listen.pl");
    script.open(QIODevice::WriteOnly);
    script.write(kListenerScript);
    script.close();

    QProcess idle;
    // Its own process group, so that the shell and its sleeps end together.
    idle.setChildProcessModifier([] { setpgid(0, 0); });
    idle.start("/bin/sh", {"-c", QString("for i in $(seq %1); do sleep 3600 & done; wait").arg(kIdle)});
    QProcess listeners;
    listeners.setWorkingDirectory(dir.path());
    listeners.start(dir.path() + "/node", {"listen.pl", QString::number(kListeners)});
    int ready = 0;
    QElapsedTimer startup;
    startup.start();
    while (ready < kListeners && startup.elapsed() < 20000) {
        listeners.waitForReadyRead(200);
        while (listeners.canReadLine()) {
            listeners.readLine();
            ++ready;
        }
    }
    QThread::msleep(300);  // let the idle shell finish forking

    const auto runner = ProcessRunner::system();
    ProcessManager manager;
    int rows = 0;
    QEventLoop loop;
    manager.onScanCompleted = [&] { loop.quit(); };
    const Figures scan = measure([&] {
        manager.scanActivePorts();
        loop.exec();  // the main thread sleeps until the result arrives
        rows = int(manager.devProcesses().size());
    });
    QList<qint32> pids;
    for (const auto& row : manager.devProcesses()) pids.append(row.pid);
    const Figures listing = measure([&] {
        manager.control()->runner().run(tools.lsof, {"-w", "-iTCP", "-sTCP:LISTEN", "-n", "-P"},
                                        ServerControl::kListingTimeoutMs);
    });
    const Figures identities = measure([&] { manager.control()->identities(pids); });
    const Figures procFiles = measure([&] {
        manager.control()->commandLines(pids);
        manager.control()->workingDirectories(pids);
    });
    const Figures lsof = measure([&] {
        runner->run(tools.lsof, {"-iTCP", "-sTCP:LISTEN", "-n", "-P"}, ServerControl::kListingTimeoutMs);
    });
    const QString ss = Tools::firstExecutable({"/usr/bin/ss", "/bin/ss"});
    const Figures ssFigures = measure([&] {
        if (!ss.isEmpty()) runner->run(ss, {"-ltnp"}, ServerControl::kListingTimeoutMs);
    });

    std::printf("listeners ready %d of %d, idle processes %d, rounds %d, scan rows %d%s\n", ready, kListeners,
                kIdle, kRounds, rows, manager.scanError() ? " (scan reported an error)" : "");
    print("scan cycle (lsof + enrichment)", scan);
    print("  lsof listing as the scan runs it", listing);
    print("  ps identities (first scan, new pids)", identities);
    print("  /proc command lines and folders", procFiles);
    print("bare lsof -iTCP -sTCP:LISTEN -n -P", lsof);
    print("ss -ltnp", ssFigures);
    std::printf("scan / bare lsof: wall %.2fx, cpu %.2fx (goal at most 1.5x)\n", scan.wallMs / lsof.wallMs,
                scan.cpuMs / lsof.cpuMs);

    listeners.terminate();
    listeners.waitForFinished(2000);
    ::kill(-pid_t(idle.processId()), SIGKILL);
    idle.waitForFinished(2000);
    return 0;
}
