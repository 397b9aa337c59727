// Reading a damaged servers.json: a file cut inside nested objects (`{"a":` left open again and
// again after a good record, as a cut or a bad merge leaves it) against a clean list of the same
// size, each read and saved back as the program does at a start followed by an edit. The damaged
// file once cost the square of its length (21 s at 200 KB); the goal is a flat cost per byte, the
// damaged read within twice the time of the clean one. Prints the medians of five runs for
// 200 KB and 1 MiB, wall-clock and CPU (the damaged file is also copied aside, one more fsync),
// and their ratios.
//
//   ServerListBench        (no display needed)
#include "ssh/SSHServer.h"
#include "ssh/SSHServerStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

SSHServer server(int i) {
    static const char* const kEnvironments[] = {"Produkcja", "Staging", "Dev", ""};
    return SSHServer(QUuid::createUuid(), QString("app-%1.eu-central").arg(i),
                     QString("app-%1.internal.example.com").arg(i), i % 3 ? "deploy" : "ubuntu", i % 7 ? 22 : 2222,
                     i % 2 ? "~/.ssh/id_ed25519" : "", kEnvironments[i % 4], i % 5 ? "" : "on call: ops team",
                     i % 11 == 0);
}

QByteArray record(int i) { return QJsonDocument(server(i).toJson()).toJson(QJsonDocument::Compact); }

QByteArray cleanList(qsizetype bytes) {
    QByteArray text = "[";
    for (int i = 0; text.size() < bytes; ++i) text += (i ? "," : "") + record(i);
    return text + "]";
}

// A good record, then nested objects left open to the end.
QByteArray cutNested(qsizetype bytes) {
    QByteArray text = "[" + record(0) + ",";
    const QByteArray open = "{\"a\":";
    text.reserve(bytes + open.size());
    while (text.size() < bytes) text += open;
    return text;
}

double cpuMs() {
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timing {
    double wallMs = -1;
    double cpuMs = -1;
    qsizetype kept = 0;
};

// Reading the file and saving back what was read, medians of five runs.
Timing readAndSave(const QByteArray& bytes) {
    std::vector<double> walls, cpus;
    Timing timing;
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir dir;
        const QString path = dir.filePath("servers.json");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        file.close();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        SSHServerStore store(path);
        const SSHServerStore::Loaded loaded = store.load();
        if (store.save(loaded.servers)) return {};
        cpus.push_back(cpuMs() - cpuStart);
        walls.push_back(double(timer.nsecsElapsed()) / 1e6);
        timing.kept = loaded.servers.size();
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    timing.wallMs = walls[walls.size() / 2];
    timing.cpuMs = cpus[cpus.size() / 2];
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%-7s %21s %7s %21s %7s %13s\n", "size", "clean ms (wall, CPU)", "records", "damaged ms (wall, CPU)",
                "records", "ratio wall/CPU");
    for (const qsizetype size : {qsizetype(200 * 1000), qsizetype(1024 * 1024)}) {
        const Timing clean = readAndSave(cleanList(size));
        const Timing damaged = readAndSave(cutNested(size));
        if (clean.wallMs < 0 || damaged.wallMs < 0) {
            std::fprintf(stderr, "could not write or save the list\n");
            return 1;
        }
        std::printf("%-7s %10.1f %10.1f %7lld %10.1f %10.1f %7lld %6.2f %6.2f\n", size < 1024 * 1024 ? "200 KB" : "1 MiB",
                    clean.wallMs, clean.cpuMs, static_cast<long long>(clean.kept), damaged.wallMs, damaged.cpuMs,
                    static_cast<long long>(damaged.kept), damaged.wallMs / clean.wallMs, damaged.cpuMs / clean.cpuMs);
    }
    return 0;
}
