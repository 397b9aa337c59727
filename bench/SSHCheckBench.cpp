// "Check TCP Statuses" on the SSH page, shown as in the preferences window, with 10 and with 200
// servers in the list (half of them answering on loopback, half refusing): the CPU of the whole
// check (all threads of this process; the answering side runs in a child) and, in a run of its
// own, the longest the GUI thread went without running a 5 ms timer. Goals: 200 servers cost at
// most 3 times the CPU of 10; no stall over 50 ms.
//
//   SSHCheckBench           (needs a display: run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
//   SSHCheckBench 200 [N]   one list size only, N times (1), without the stall run (for a profiler);
//                           it also prints how often the GUI thread, and all threads, slept and woke in each check
//   With PERF_CTL_FIFO and PERF_ACK_FIFO set to the fifos of `perf record -D -1 --control=fifo:CTL,ACK`,
//   the profile holds the checks alone: recording is on from each click to the end of its check.
#include "core/Clock.h"
#include "platform/ProcessRunner.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/views/SSHServersPreferencesView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#endif

namespace {

constexpr int kAnswering = 8;  // listening ports in the child

// All threads of this process, or the calling (GUI) thread alone.
double cpuMs(int who = RUSAGE_SELF) {
    rusage self{};
    getrusage(who, &self);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(self.ru_utime) + ms(self.ru_stime);
}

int listenLoopback(quint16* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 512) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// A child that accepts and closes every connection on kAnswering ports; their numbers come back.
pid_t startAnswering(QList<quint16>& ports) {
    std::vector<int> fds;
    for (int i = 0; i < kAnswering; ++i) {
        quint16 port = 0;
        const int fd = listenLoopback(&port);
        if (fd < 0) return -1;
        fds.push_back(fd);
        ports << port;
    }
    const pid_t pid = fork();
    if (pid != 0) {
        for (int fd : fds) close(fd);
        return pid;
    }
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    for (;;) {
        if (poll(polls.data(), polls.size(), -1) <= 0) continue;
        for (const pollfd& p : polls)
            if (p.revents & POLLIN)
                if (const int c = accept(p.fd, nullptr, nullptr); c >= 0) close(c);
    }
}

// The machine's load averages, as uptime prints them: the figures mean little without them.
QByteArray loadAverages() {
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray("unknown");
}

quint16 refusingPort() {
    quint16 port = 0;
    const int fd = listenLoopback(&port);
    close(fd);
    return port;
}

// perf's control fifos, when given: recording follows the checks. Each command waits for perf's
// answer, so nothing before or after the check is recorded.
void perfControl(const char* command) {
    auto open = [](const char* name, int flags) {
        const char* path = std::getenv(name);
        return path ? ::open(path, flags | O_CLOEXEC) : -1;
    };
    static const int control = open("PERF_CTL_FIFO", O_WRONLY);
    static const int ack = open("PERF_ACK_FIFO", O_RDONLY);
    if (control < 0) return;
    if (::write(control, command, std::strlen(command)) < 0) std::perror("perf control");
    char answer[16];
    if (ack >= 0 && ::read(ack, answer, sizeof answer) < 0) std::perror("perf answer");
}

struct Figures {
    double cpuMs = 0;
    double guiCpuMs = 0;
    double wallMs = 0;
    double longestGapMs = 0;
    double longestGapCpuMs = 0;  // the GUI thread's CPU within that gap: the rest was waiting for a core
    long guiWakes = 0;           // times the GUI thread slept and woke again (voluntary switches)
    long wakes = 0;              // the same for all threads
};

long voluntarySwitches(int who = RUSAGE_THREAD) {
    rusage thread{};
    getrusage(who, &thread);
    return thread.ru_nvcsw;
}

Figures checkAll(int count, const QList<quint16>& answering, quint16 refusing, bool watchGaps) {
    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const quint16 port = i % 2 ? refusing : answering[i / 2 % answering.size()];
        list.append(SSHServer(QUuid::createUuid(), QString("server-%1").arg(i), "127.0.0.1", "deploy", port, "",
                              i % 3 ? "Dev" : "Production", i % 4 ? "" : "web node", false)
                        .toJson());
    }
    QFile file(dir.path() + "/servers.json");
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(list).toJson());
    file.close();

    LiveSSHManager::Services services;
    services.runner = ProcessRunner::system();
    services.clock = Clock::system();
    services.storagePath = file.fileName();
    services.sshDirectory = dir.path() + "/.ssh";
    LiveSSHManager manager(services);
    QScrollArea window;  // the preferences window shows a page in a scroll area
    window.setWidgetResizable(true);
    auto* page = new SSHServersPreferencesView(&manager);
    window.setWidget(page);
    window.resize(900, 700);
    window.show();
    {
        // Drawn and idle before the click; waits without spinning, so a profile shows the check.
        QEventLoop settle;
        // Under valgrind the first layout and paint take seconds: they stay out of the check.
        QTimer::singleShot(RUNNING_ON_VALGRIND ? 15000 : 500, &settle, &QEventLoop::quit);
        settle.exec();
    }

    Figures f;
    QElapsedTimer sinceTick;
    double tickCpu = cpuMs(RUSAGE_THREAD);
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double gap = double(sinceTick.nsecsElapsed()) / 1e6;
        const double cpu = cpuMs(RUSAGE_THREAD);
        if (gap > f.longestGapMs) {
            f.longestGapMs = gap;
            f.longestGapCpuMs = cpu - tickCpu;
        }
        tickCpu = cpu;
        sinceTick.restart();
    });
    if (watchGaps) {
        ticks.start();
        sinceTick.start();
        tickCpu = cpuMs(RUSAGE_THREAD);
    }
    QEventLoop loop;
    // The servers without an answer yet, kept from the servers each change names: this wait runs
    // in the measured process, and walking every status at each change made the bench's own share
    // grow with the square of the list.
    QSet<QUuid> unanswered;
    for (const SSHServer& s : manager.servers()) unanswered.insert(s.id);
    QObject::connect(&manager, &SSHManager::statusesChanged, &loop, [&](const QList<QUuid>& ids) {
        const auto statuses = manager.statuses();
        for (const QUuid& id : ids) {
            const ServerHealthStatus::Kind kind = statuses.value(id).kind();
            if (kind == ServerHealthStatus::Kind::checking || kind == ServerHealthStatus::Kind::unknown)
                unanswered.insert(id);
            else
                unanswered.remove(id);
        }
    });
    auto done = [&] { return !manager.isCheckingAll() && unanswered.isEmpty(); };
    const double cpu0 = cpuMs();
    const double gui0 = cpuMs(RUSAGE_THREAD);
    const long wakes0 = voluntarySwitches();
    const long allWakes0 = voluntarySwitches(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    QObject::connect(&manager, &SSHManager::changed, &loop, [&] {
        if (done()) QTimer::singleShot(0, &loop, &QEventLoop::quit);  // after the page's queued refresh
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    // Under callgrind (--collect-atstart=no is not needed): the last dump is the check alone.
    // Clicked as a user clicks: the press (which repaints the button) comes before the check,
    // the release starts it. QAbstractButton::click() skips the press's repaint, and the first
    // partial repaint after the page's layout is when Qt works out which of its widgets are opaque
    // (every row): a one-off of the page's first paint, which click() would count in the check.
    auto* checkAll = page->findChild<QPushButton*>("checkAllButton");
    const QPointF inside = QRectF(checkAll->rect()).center();
    const QPointF global = checkAll->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(checkAll, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    CALLGRIND_ZERO_STATS;
    perfControl("enable\n");
    QApplication::sendEvent(checkAll, &release);
    loop.exec();
    perfControl("disable\n");
    CALLGRIND_DUMP_STATS;
    f.cpuMs = cpuMs() - cpu0;
    f.guiCpuMs = cpuMs(RUSAGE_THREAD) - gui0;
    f.guiWakes = voluntarySwitches() - wakes0;
    f.wakes = voluntarySwitches(RUSAGE_SELF) - allWakes0;
    f.wallMs = double(wall.nsecsElapsed()) / 1e6;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QList<quint16> answering;
    const pid_t child = startAnswering(answering);
    if (child < 0) {
        std::fprintf(stderr, "could not listen on loopback\n");
        return 1;
    }
    const quint16 refusing = refusingPort();
    QApplication app(argc, argv);
    checkAll(10, answering, refusing, false);  // warm the fonts, styles and caches once
    if (argc > 1) {
        const int count = QString::fromLocal8Bit(argv[1]).toInt();
        const int times = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
        for (int i = 0; i < times; ++i) {
            const Figures f = checkAll(count, answering, refusing, false);
            std::printf("  %3d servers: cpu %8.1f ms (GUI thread %6.1f ms, woken %ld times; all threads woken %ld times)"
                        "   wall %8.1f ms\n",
                        count, f.cpuMs, f.guiCpuMs, f.guiWakes, f.wakes, f.wallMs);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 0;
    }

    const QByteArray loadBefore = loadAverages();
    // On a shared machine one run says little: the sizes take turns, and the medians count.
    constexpr int kCpuRuns = 5;
    constexpr int kStallRuns = 3;
    const int sizes[] = {10, 200};
    std::vector<double> cpu[2], gui[2], stalls[2], stallCpu[2];
    for (int run = 0; run < kCpuRuns; ++run)
        for (int i = 0; i < 2; ++i) {
            const Figures f = checkAll(sizes[i], answering, refusing, false);
            cpu[i].push_back(f.cpuMs);
            gui[i].push_back(f.guiCpuMs);
        }
    for (int run = 0; run < kStallRuns; ++run)
        for (int i = 0; i < 2; ++i) {
            const Figures f = checkAll(sizes[i], answering, refusing, true);
            stalls[i].push_back(f.longestGapMs);
            stallCpu[i].push_back(f.longestGapCpuMs);
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("Check TCP Statuses on the SSH page (half answering, half refusing; medians of %d runs, stalls of %d)\n",
                kCpuRuns, kStallRuns);
    for (int i = 0; i < 2; ++i)
        std::printf("  %3d servers: cpu %6.1f ms (%.1f-%.1f; GUI thread %5.1f ms)   longest GUI stall %5.1f ms, worst"
                    " %5.1f ms with %.1f ms CPU in it (goal at most 50 ms)\n",
                    sizes[i], median(cpu[i]), *std::min_element(cpu[i].begin(), cpu[i].end()), most(cpu[i]),
                    median(gui[i]), median(stalls[i]), most(stalls[i]),
                    stallCpu[i][std::max_element(stalls[i].begin(), stalls[i].end()) - stalls[i].begin()]);
    std::printf("  200 / 10 servers: cpu %.2fx (goal at most 3x), GUI thread %.2fx\n", median(cpu[1]) / median(cpu[0]),
                median(gui[1]) / median(gui[0]));
    std::printf("  load averages before %s, after %s\n", loadBefore.constData(), loadAverages().constData());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 0;
}
