// The removed-application monitor over real folders and real inotify: the CPU one change in the
// Trash costs the whole process (inotify thread, listing worker, main thread), with an empty
// Trash and with a Trash of 20,000 items. A change is an application's desktop entry trashed
// from the Downloads folder, seen through its report and the events that follow it. Prints
// figures; the goal is a change with the full Trash costing at most twice one with the empty.
#include "cleanup/FreedesktopTrash.h"
#include "cleanup/TrashApplicationMonitor.h"
#include "platform/FileEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// Builds a throwaway home with 150 installed applications and a Trash of a chosen size, runs the
// real monitor over it and reads the process's CPU time around a series of changes. main() calls
// measure() twice, for the empty and the full Trash, and compares the cost per change. In
// measure() the folders are filled before the monitor starts, and its callbacks set a flag and a
// counter that spinUntil() polls while it runs the event loop. The waiting loops sleep between
// turns, since their own CPU time lands in the figures.
constexpr int kChanges = 12;
constexpr int kSettleMs = 1200;  // past the monitor's coalescing of the events that follow

// User plus system time of all threads of the process, so work on the monitor's threads counts and
// time spent asleep does not. 1 s and 250,000 µs give 1250 ms.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The file is closed when f goes out of scope, so its content is written out before the caller
// goes on. A file that can't be opened is skipped silently.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray desktopEntry(const QString& name, const QString& exec) {
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nGenericName=Tool\nComment=Does things\n"
           "Exec=" + exec.toUtf8() + " %U\nIcon=" + exec.toUtf8() + "\nTerminal=false\nCategories=Development;IDE;\n"
           "MimeType=text/plain;\nStartupWMClass=" + name.toUtf8() + "\nName[pl]=" + name.toUtf8() + "\n";
}

// What people throw away: screenshots, downloads, photos, notes, build folders, old AppImages
// and desktop entries, each with the info file a file manager writes.
QString itemName(int i) {
    switch (i % 8) {
    case 0: return QString("Screenshot from 2024-%1-%2 %3-%4-%5.png").arg(1 + i % 12, 2, 10, QChar('0'))
                .arg(1 + i % 28, 2, 10, QChar('0')).arg(i % 24, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))
                .arg(i / 8 % 60, 2, 10, QChar('0')) + QString(" (%1)").arg(i);
    case 1: return QString("IMG_%1.JPG").arg(i, 6, 10, QChar('0'));
    case 2: return QString("invoice-2023-%1 (copy).pdf").arg(i);
    case 3: return QString("notes %1.txt").arg(i);
    case 4: return QString("build-%1").arg(i);  // a folder
    case 5: return QString("node_modules.%1").arg(i);  // a folder
    // 400 is a multiple of 8, so one item in 400 is an AppImage, and likewise one a desktop entry
    // in the next case: 50 of each among 20,000. For i = 406 the name is
    // "Tool-1.0.406-x86_64.AppImage".
    case 6: return i % 400 == 6 ? QString("Tool-%1.0.%2-x86_64.AppImage").arg(i % 9).arg(i)
                                : QString("archive-%1.tar.gz").arg(i);
    default: return i % 400 == 7 ? QString("org.example.Old%1.desktop").arg(i) : QString("clip %1.mp4").arg(i);
    }
}

// With a count of 0 it still makes the files and info folders, so the empty Trash has the same
// layout as the full one.
void fillTrash(const QString& trash, int count) {
    QDir().mkpath(trash + "/files");
    QDir().mkpath(trash + "/info");
    for (int i = 0; i < count; ++i) {
        const QString name = itemName(i);
        const QString item = trash + "/files/" + name;
        // Must match the cases of itemName() that name folders, 4 and 5.
        if (i % 8 == 4 || i % 8 == 5) {
            QDir().mkpath(item + "/src");
            write(item + "/src/index.js", "module.exports = 1;\n");
        } else if (name.endsWith(".desktop")) {
            write(item, desktopEntry(QString("Old Tool %1").arg(i), QString("oldtool%1").arg(i)));
        } else {
            write(item, QByteArray(64 + i % 512, 'x'));
        }
        // Slashes are kept and other special characters encoded, so "clip 15.mp4" ends up as
        // "clip%2015.mp4" in the Path line.
        const QByteArray original = QUrl::toPercentEncoding("/home/dev/Downloads/" + name, "/");
        // The day runs from 10 to 27 and the seconds from 10 to 59, so both have two digits
        // without padding.
        write(trash + "/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + original + "\nDeletionDate=2024-03-" +
                  QByteArray::number(10 + i % 18) + "T10:11:" + QByteArray::number(10 + i % 50) + "\n");
    }
}

// The condition is tested before the clock, so one that already holds succeeds at once. Events are
// processed in between because the monitor's reports may need the main thread's event loop to
// arrive.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Sleeps longer per turn than spinUntil(), as nothing here waits for an answer: 1200 ms take about
// 60 turns at most, which keeps the cost of polling low next to that of a change.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

// Both times are CPU milliseconds. reported also counts the two warm-up changes, so 12 measured
// changes with one report each show as 14.
struct Figures {
    double startMs = 0;
    double perChangeMs = 0;
    int reported = 0;
};

// All folders, the one for system-wide entries included, lie under one temporary root, so the
// applications installed on the machine don't influence the result.
Figures measure(int trashItems) {
    QTemporaryDir root;
    const QString data = root.path() + "/home/.local/share";
    const QString downloads = root.path() + "/home/Downloads";
    QDir().mkpath(downloads);
    ApplicationFolders folders;
    folders.desktopEntryFolders = {data + "/applications", root.path() + "/usr/share/applications"};
    folders.appImageFolder = root.path() + "/home/Applications";
    folders.trashFolder = data + "/Trash";
    for (const QString& f : folders.desktopEntryFolders) QDir().mkpath(f);
    QDir().mkpath(folders.appImageFolder);
    // A desktop's worth of installed applications.
    for (int i = 0; i < 150; ++i)
        write(folders.desktopEntryFolders[1] + QString("/org.example.App%1.desktop").arg(i),
              desktopEntry(QString("App %1").arg(i), QString("/usr/bin/app%1").arg(i)));
    fillTrash(folders.trashFolder, trashItems);

    Figures figures;
    TrashApplicationMonitor monitor(FileEvents::system(), folders);
    // The callbacks are set before start(), so that no report can come before there is someone to
    // count it.
    monitor.onNewApplication = [&](const TrashedApplication&) { ++figures.reported; };
    bool started = false;
    monitor.onStarted = [&](const std::optional<LocalizedText>& failure) {
        // Set on failure too, which ends the wait below early; the run then goes on after the
        // message.
        started = true;
        if (failure) std::fprintf(stderr, "monitor did not start: %s\n", qPrintable(failure->en));
    };
    const double beforeStart = cpuMs();
    monitor.start();
    if (!spinUntil([&] { return started; }, 60000)) std::fprintf(stderr, "start timed out\n");
    figures.startMs = cpuMs() - beforeStart;
    // Lets the work that follows a start finish, so it is charged neither to startMs nor to the
    // first change.
    settle(kSettleMs);

    const FreedesktopTrash trash(folders.trashFolder);
    double total = 0;
    for (int i = -2; i < kChanges; ++i) {  // two changes to warm up
        const QString entry = downloads + QString("/com.example.Fresh%1.desktop").arg(i + 2);
        write(entry, desktopEntry(QString("Fresh %1").arg(i + 2), "fresh"));
        // Both readings come after the entry is written and before it is moved: creating the file
        // is not charged, the move itself is, and a report counts as the answer to this move.
        const int before = figures.reported;
        const double cpuBefore = cpuMs();
        if (trash.moveToTrash(entry).outcome != FreedesktopTrash::Outcome::moved) std::fprintf(stderr, "move failed\n");
        if (!spinUntil([&] { return figures.reported > before; }, 30000)) std::fprintf(stderr, "change not reported\n");
        settle(kSettleMs);
        // Includes the settling time, so late work caused by the change is charged to it.
        if (i >= 0) total += cpuMs() - cpuBefore;
    }
    figures.perChangeMs = total / kChanges;
    // root is declared first and destroyed last, so the monitor is stopped before its folders are
    // deleted.
    monitor.stop();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An argument replaces the number of items; atoi turns text that is no number into 0, and both
    // runs then use an empty Trash.
    const int full = argc > 1 ? std::atoi(argv[1]) : 20000;
    const Figures empty = measure(0);
    const Figures loaded = measure(full);
    std::printf("Trash monitor, CPU of the whole process (%d changes each)\n", kChanges);
    std::printf("  empty Trash:        start %8.1f ms, per change %7.2f ms (%d reported)\n", empty.startMs,
                empty.perChangeMs, empty.reported);
    std::printf("  %6d items:       start %8.1f ms, per change %7.2f ms (%d reported)\n", full, loaded.startMs,
                loaded.perChangeMs, loaded.reported);
    // The goal is printed but not enforced: the exit code is 0 whatever the ratio. With no
    // measurable cost for the empty Trash, 0.00 is printed instead of dividing by zero.
    std::printf("  ratio full/empty per change: %.2f (goal <= 2)\n",
                empty.perChangeMs > 0 ? loaded.perChangeMs / empty.perChangeMs : 0.0);
    return 0;
}
