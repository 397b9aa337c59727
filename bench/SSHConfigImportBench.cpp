// Reading a large ~/.ssh/config: the parse and the import's comparison alone for 1,000, 5,000 and
// 20,000 hosts (time per host, which should stay flat), the two parts of a first start that grow
// with the hosts (the config read into servers with the file's values noted, servers.json
// written) for 200 and 20,000 hosts,
// then the manager as the program runs it:
// the first start without servers.json (until servers.json holds every host) for 200 and 20,000
// hosts, and an Import over a list that already holds them all, each with the longest the GUI
// thread went without running a 5 ms timer. Goals: flat time per host; the first start with 20,000
// hosts within twice the time of 200 hosts; no GUI stall over 50 ms.
//
//   SSHConfigImportBench        (no display needed)
#include "platform/ProcessRunner.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigHosts.h"
#include "ssh/SSHServerStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// A developer's config (about 190 bytes a host), made by bench/ssh-config.py as the first-start
// bench makes it.
QByteArray config(int hosts) {
    QProcess generator;
    generator.start(QStringLiteral("python3"), {QString::fromUtf8(TOLVANE_BENCH_DIR "/ssh-config.py"), QString::number(hosts)});
    if (!generator.waitForFinished(60000) || generator.exitCode() != 0) {
        std::fprintf(stderr, "bench/ssh-config.py failed\n");
        std::exit(1);
    }
    return generator.readAllStandardOutput();
}

// Probes nothing: the import's check of every server must not reach out to made-up hosts.
class NoProbes : public TcpProbes {
public:
    void setReceiver(Receiver) override {}
    void start(const QList<Request>&) override {}
    void cancel(quint64) override {}
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// As the program reads the file: in pieces of 64 KiB handed to the reader.
QList<SSHServer> readServers(const QByteArray& bytes) {
    SSHConfigFile::Reader reader;
    for (qsizetype at = 0; at < bytes.size(); at += 64 * 1024)
        reader.add(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(64 * 1024, bytes.size() - at)));
    reader.finish();
    return reader.servers();
}

double parseAndCompareMs(const QByteArray& bytes, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<SSHServer> servers = readServers(bytes);
        QSet<QString> known;
        known.reserve(servers.size());
        qsizetype added = 0;
        for (const SSHServer& s : servers) {
            const QString key = s.host + QChar(0) + s.user + QChar(0) + QString::number(s.port);
            if (!known.contains(key)) {
                known.insert(key);
                ++added;
            }
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
        // Two aliases of one Host line share host, user and port.
        if (added == 0) std::printf("no hosts read\n");
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the event loop until `done`, noting the longest gap between runs of a 5 ms timer.
qint64 runUntil(const std::function<bool()>& done, qint64* longestGapMs) {
    QElapsedTimer total, gap;
    total.start();
    gap.start();
    *longestGapMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        *longestGapMs = std::max(*longestGapMs, gap.restart());
    });
    tick.start(5);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    *longestGapMs = std::max(*longestGapMs, gap.elapsed());
    return total.elapsed();
}

struct Manager {
    QTemporaryDir dir;
    std::unique_ptr<LiveSSHManager> manager;
    QElapsedTimer sinceStart;

    explicit Manager(int hosts) {
        QDir().mkpath(dir.path() + "/.ssh");
        QFile file(dir.path() + "/.ssh/config");
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(config(hosts));
        file.close();
        LiveSSHManager::Services s;
        s.runner = ProcessRunner::system();
        s.clock = Clock::system();
        s.probes = std::make_shared<NoProbes>();
        s.storagePath = dir.path() + "/data/servers.json";
        s.sshDirectory = dir.path() + "/.ssh";
        sinceStart.start();
        manager = std::make_unique<LiveSSHManager>(s);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("parse and comparison (median of 5):\n");
    for (int hosts : {1000, 5000, 20000}) {
        const QByteArray text = config(hosts);
        const double ms = parseAndCompareMs(text, 5);
        std::printf("  %6d hosts (%5.2f MB): %8.1f ms, %6.2f us per host\n", hosts, text.size() / 1e6, ms,
                    ms * 1000 / hosts);
    }

    // The two parts of a first start that grow with the hosts, apart: reading the config into
    // servers with what the file gave each noted (the merge into an empty list), and writing them
    // to servers.json.
    // The thread's CPU time too, which a loaded machine changes less than the time that passes.
    std::printf("the first start's parts (median of 5; time passed, and this thread's CPU time):\n");
    for (int hosts : {200, 20000}) {
        const QByteArray text = config(hosts);
        std::vector<double> read, readCpu, saved, savedCpu;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            double cpu = threadCpuMs();
            const QList<SSHServer> servers = mergeConfigServers({}, readServers(text), {}).servers;
            read.push_back(timer.nsecsElapsed() / 1e6);
            readCpu.push_back(threadCpuMs() - cpu);
            QTemporaryDir dir;
            SSHServerStore store(dir.filePath("servers.json"));
            timer.restart();
            cpu = threadCpuMs();
            store.save(servers);
            saved.push_back(timer.nsecsElapsed() / 1e6);
            savedCpu.push_back(threadCpuMs() - cpu);
        }
        for (std::vector<double>* times : {&read, &readCpu, &saved, &savedCpu}) std::sort(times->begin(), times->end());
        std::printf("  %6d hosts: config read into noted servers %6.1f ms (CPU %6.1f), servers.json written %6.1f ms (CPU %6.1f)\n",
                    hosts, read[2], readCpu[2], saved[2], savedCpu[2]);
    }

    std::printf("first start without servers.json:\n");
    qint64 firstStart[2] = {0, 0};
    int index = 0;
    for (int hosts : {200, 20000}) {
        Manager m(hosts);
        qint64 gap = 0;
        runUntil([&] { return !m.manager->isImporting(); }, &gap);
        const qint64 listed = m.sinceStart.elapsed();
        m.manager->waitForSaves();
        const qint64 whole = m.sinceStart.elapsed();
        std::printf("  %6d hosts: listed after %lld ms\n", hosts, qlonglong(listed));
        firstStart[index++] = whole;
        std::printf("  %6d hosts: servers.json holds %lld servers after %lld ms; longest GUI stall %lld ms\n", hosts,
                    qlonglong(m.manager->servers().size()), qlonglong(whole), qlonglong(gap));

        QElapsedTimer import;
        import.start();
        m.manager->syncFromSSHConfig();
        runUntil([&] { return !m.manager->isImporting(); }, &gap);
        std::printf("  %6d hosts: Import over them all took %lld ms; longest GUI stall %lld ms\n", hosts,
                    qlonglong(import.elapsed()), qlonglong(gap));

        // The next start reads servers.json on the saving thread; the constructor does not wait for it.
        m.manager->waitForSaves();
        LiveSSHManager::Services s;
        s.runner = ProcessRunner::system();
        s.probes = std::make_shared<NoProbes>();
        s.storagePath = m.dir.path() + "/data/servers.json";
        s.sshDirectory = m.dir.path() + "/.ssh";
        QElapsedTimer next;
        next.start();
        LiveSSHManager again(s);
        const qint64 built = next.elapsed();
        runUntil([&] { return !again.isLoading(); }, &gap);
        std::printf(
            "  %6d hosts: the next start returned in %lld ms and listed %lld servers after %lld ms; longest GUI "
            "stall %lld ms\n",
            hosts, qlonglong(built), qlonglong(again.servers().size()), qlonglong(next.elapsed()), qlonglong(gap));
    }
    // Without the program's own start, which the goal counts in: bench/ssh-first-start.sh measures that.
    std::printf("20,000 hosts took %.1f times the time of 200 (the manager alone)\n",
                double(firstStart[1]) / std::max<qint64>(1, firstStart[0]));
    return 0;
}
