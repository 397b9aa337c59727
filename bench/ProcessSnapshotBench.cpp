// One process snapshot (listing, CPU between two listings, grouping by application) with 2,000
// processes, run on the thread pool as the dashboard and the energy check run it. The machine's
// own /proc is measured too. Prints figures; the goal is under 50 ms.
#include "platform/linux/LinuxSystemFacts.h"
#include "system/power/ProcessResourceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>
#include <cstdio>

namespace {

// Writes a made-up process tree to a temporary directory in the layout of /proc, then times
// snapshots of it and of the real machine through the same code. The mix table sets the names,
// command lines and counts, and the builder turns each entry into numbered directories with a stat
// and a cmdline file. The tree must be complete before the first run, and it doesn't change
// afterwards, so each run on it reads the same input. Each target gets ten runs, reported as
// median and worst.
struct Spec {
    const char* name;
    const char* cmdline;
    int count;
};

// What a developer's machine runs: a desktop, browsers with many helpers, editors, language
// servers, containers, shells and the kernel's own threads.
const Spec kMix[] = {
    {"kworker/0:1", "", 420},
    {"systemd", "/usr/lib/systemd/systemd", 40},
    {"gnome-shell", "/usr/bin/gnome-shell", 1},
    {"chrome", "/opt/google/chrome/chrome", 260},
    {"firefox-esr", "/usr/lib/firefox-esr/firefox-esr", 90},
    {"code", "/usr/share/code/code", 120},
    {"node", "/usr/bin/node", 310},
    {"python3", "/usr/bin/python3", 140},
    {"bash", "/usr/bin/bash", 180},
    {"zsh", "/usr/bin/zsh", 90},
    {"containerd-shim", "/usr/bin/containerd-shim-runc-v2", 60},
    {"postgres", "/usr/lib/postgresql/15/bin/postgres", 40},
    {"java", "/usr/lib/jvm/java-17-openjdk-amd64/bin/java", 25},
    {"rust-analyzer", "/home/dev/.cargo/bin/rust-analyzer", 24},
    {"gopls", "/home/dev/go/bin/gopls", 20},
    {"pipewire", "/usr/bin/pipewire", 60},
    {"dbus-daemon", "/usr/bin/dbus-daemon", 120},
};

// A file that can't be opened is skipped without a word, so the directory must exist first.
void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
}

// Stops at `total` or at the end of the mix, whichever comes first; the counts in kMix add up to
// exactly 2,000.
void buildTree(const QString& root, int total) {
    int pid = 1;
    QList<int> parents{1};
    for (const Spec& spec : kMix) {
        for (int i = 0; i < spec.count && pid <= total; ++i, ++pid) {
            // The list holds only pids already written, so a parent has a lower pid than its child
            // and no cycle can form. Pid 14 sees {1, 1, 11}: 14 % 3 = 2, so its parent is 11.
            const int parent = pid == 1 ? 0 : parents[pid % parents.size()];
            const QString dir = root + "/" + QString::number(pid);
            QDir().mkpath(dir);
            // CPU ticks and resident pages vary with the pid: pid 100 gets 700 user ticks, 300
            // system ticks and 1,100 pages.
            const QByteArray stat = QByteArray::number(pid) + " (" + spec.name + ") S " + QByteArray::number(parent) +
                                    " 1 1 0 -1 4194560 1000 0 0 0 " + QByteArray::number(pid * 7) + " " +
                                    QByteArray::number(pid * 3) + " 0 0 20 0 1 0 100 200000000 " +
                                    QByteArray::number(1000 + pid % 50000) +
                                    " 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0\n";
            write(dir + "/stat", stat);
            QByteArray cmd(spec.cmdline);
            // The length is explicit because the literal starts with a NUL, which would otherwise
            // end it at once: 1 + 15 + 1 = 17 bytes. Kernel threads keep an empty cmdline.
            if (!cmd.isEmpty()) cmd += QByteArray("\0--type=renderer\0", 17);
            write(dir + "/cmdline", cmd);
            if (i % 10 == 0) parents << pid;
        }
    }
}

double snapshotMs(const LinuxSystemFacts& facts, int* processes, int* groups) {
    QElapsedTimer t;
    t.start();
    auto future = QtConcurrent::run([&facts] {
        const QList<ResourceProcess> list = ProcessResourceReader::read(facts, {});
        return std::make_pair(int(list.size()), int(ProcessResourceReader::group(list, {{1, "Desktop"}}).size()));
    });
    // Blocks until the pool is done, so the captured reference stays valid and the time includes
    // the hand-over to the thread.
    const auto [p, g] = future.result();
    *processes = p;
    *groups = g;
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir proc;
    buildTree(proc.path(), 2000);
    const LinuxSystemFacts tree(proc.path());
    const LinuxSystemFacts machine;
    for (const auto& [label, facts] : {std::pair{"2,000-process tree", &tree}, std::pair{"this machine", &machine}}) {
        QList<double> runs;
        int processes = 0, groups = 0;
        for (int i = 0; i < 10; ++i) runs << snapshotMs(*facts, &processes, &groups);
        // With ten runs, index 5 is the upper of the two middle values.
        std::sort(runs.begin(), runs.end());
        std::printf("%-20s %5d processes, %3d groups: median %.1f ms, worst %.1f ms (two listings, off the main thread; goal < 50 ms)\n",
                    label, processes, groups, runs[runs.size() / 2], runs.last());
    }
    return 0;
}
