// The clipboard history's cost as it grows: a history of N text entries of 10 KiB and 200 image
// entries (thumbnails in the rows, PNG files beside), then copies made the way the manager makes
// them. Prints the main thread's CPU per copy, the bytes the process writes per copy (writer
// included, from /proc/self/io), start-up load, RSS, first rows and search (time to the first
// page and to the whole answer).
//   ClipboardHistoryBench [entries=100000] [copies=200]
//   ClipboardHistoryBench --fixture DIR [entries] [copies]   the history filled once into DIR/<entries>
//       and copied from there for each run (filling 100,000 entries takes minutes)
//   ClipboardHistoryBench --json [entries=1000] [copies=40]   the whole-file JSON form, for comparison
//   ClipboardHistoryBench --deletes [entries...=100 10000 100000]   bytes written per delete of an older
//       entry (one, 20 in a row, 20 each wiped alone) in a history of developer's copies, and the wait of
//       a copy made as the wipe begins
//   ClipboardHistoryBench --startup PROGRAM [entries] [copies]   first the program's start-up to its tray icon,
//       with an empty history and with the fixture (run it on a display with a session bus:
//       xvfb-run -a dbus-run-session build/bench/ClipboardHistoryBench --startup build/tolvane)
#include "clipboard/ClipboardHistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sqlite3.h>
#include <ctime>

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// All threads': on a loaded machine a search's wall time is mostly waiting for a core.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

qint64 procValue(const char* file, const QByteArray& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}
qint64 writtenBytes() { return procValue("/proc/self/io", "write_bytes:"); }
double rssMiB() { return procValue("/proc/self/status", "VmRSS:") / 1024.0; }

// Code-like text of 10 KiB: the words repeat, as copied code and logs do, with some unique tokens.
QString body(QRandomGenerator& random) {
    static const char* words[] = {"const", "auto", "value", "compute", "return", "if", "else", "for",
                                  "std::string", "QString", "int", "template", "class", "void",
                                  "namespace", "clipboard", "history", "window", "server", "port",
                                  "error", "build", "test", "result", "json", "path", "folder"};
    QString out;
    out.reserve(10300);
    while (out.size() < 10240) {
        out += QLatin1String("    ");
        for (int w = 0; w < 8; ++w) out += QLatin1String(words[random.bounded(int(std::size(words)))]) + ' ';
        out += QStringLiteral("_%1;\n").arg(random.bounded(100000));
    }
    out.truncate(10240);
    return out;
}

ClipboardEntry textEntry(QRandomGenerator& random) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = body(random);
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.sourceApp = QStringLiteral("Text Editor");
    e.sourceDesktopId = QStringLiteral("org.gnome.TextEditor");
    return e;
}

ClipboardEntry imageEntry(int n) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = QStringLiteral("Screenshot 1920×1080 #%1").arg(n);
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.isImage = true;
    e.imageWidth = 1920;
    e.imageHeight = 1080;
    e.byteSize = 400000;
    e.imageFingerprint = QString::number(n);
    e.thumbnailData = QByteArray(24 * 1024, char(n));
    return e;
}

// One copy as the manager records it: its content key, on top in place of an older copy, trim, save.
void copyInto(ClipboardHistoryStore& store, const ClipboardEntry& copied) {
    ClipboardEntry entry = copied;
    entry.contentKey = entry.computeContentKey();
    store.insertAtHeadReplacingCopies(entry);
    store.trim();
    store.save();
}

// The whole-file JSON history as it was kept before: every save writes clipboard.json anew.
struct JsonStore {
    QString folder;
    QList<ClipboardEntry> entries;
    int maxItems = 0;
    // As the manager recorded a copy then: every stored text compared.
    void copy(const ClipboardEntry& entry) {
        entries.removeIf([&](const ClipboardEntry& e) { return !e.isPinned && !e.isImage && e.text == entry.text; });
        entries.prepend(entry);
        trim();
        save();
    }
    void trim() {
        QList<ClipboardEntry> pinned, unpinned;
        for (const ClipboardEntry& e : std::as_const(entries)) (e.isPinned ? pinned : unpinned) << e;
        if (unpinned.size() <= maxItems) return;
        unpinned.resize(maxItems);
        entries = pinned + unpinned;
    }
    void save() {
        QJsonArray array;
        for (const ClipboardEntry& e : std::as_const(entries)) array.append(e.toJson());
        QSaveFile file(folder + "/clipboard.json");
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
        file.commit();
    }
    void load() {
        QFile file(folder + "/clipboard.json");
        file.open(QIODevice::ReadOnly);
        entries.clear();
        for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
            if (auto e = ClipboardEntry::fromJson(v.toObject())) entries << *e;
    }
};

void printCopies(const QList<double>& cpu, qint64 bytes, int copies) {
    QList<double> sorted = cpu;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : cpu) sum += v;
    std::printf("copy, main thread CPU: mean %.3f ms, median %.3f ms, max %.3f ms (copy %lld) (goal <= 3 ms)\n",
                sum / copies, sorted[sorted.size() / 2], sorted.last(), qint64(cpu.indexOf(sorted.last())) + 1);
    std::printf("copy, bytes written: %.1f KiB per copy of 10 KiB (goal <= 74 KiB)\n", bytes / 1024.0 / copies);
}

// Copies of new 10 KiB texts; `settle` waits for what the copies left to write.
template <typename Store, typename Settle>
void measureCopies(Store& store, QRandomGenerator& random, int copies, Settle settle) {
    QList<double> cpu;
    const qint64 before = writtenBytes();
    for (int i = 0; i < copies; ++i) {
        const ClipboardEntry e = textEntry(random);
        const double start = threadCpuMs();
        if constexpr (std::is_same_v<Store, JsonStore>) store.copy(e);
        else copyInto(store, e);
        cpu << threadCpuMs() - start;
    }
    settle();
    printCopies(cpu, writtenBytes() - before, copies);
}

int runJson(const QString& folder, int count, int copies) {
    QRandomGenerator random(7);
    JsonStore store{folder, {}, count + 200};
    for (int i = 0; i < 200; ++i) store.entries << imageEntry(i);
    for (int i = 0; i < count; ++i) store.entries << textEntry(random);
    store.save();
    std::printf("JSON history: %d text entries of 10 KiB + 200 images, file %.1f MiB\n", count,
                QFile(folder + "/clipboard.json").size() / 1048576.0);
    measureCopies(store, random, copies, [] {});
    JsonStore again{folder, {}, count + 200};
    QElapsedTimer timer;
    timer.start();
    const double startCpu = threadCpuMs();
    again.load();
    std::printf("start-up load (main thread, blocking): %lld ms wall, %.0f ms CPU, %lld entries\n",
                timer.elapsed(), threadCpuMs() - startCpu, qint64(again.entries.size()));
    std::printf("RSS with both lists: %.0f MiB\n", rssMiB());
    timer.restart();
    int hits = 0;
    for (const ClipboardEntry& e : std::as_const(again.entries)) hits += e.matchesSearch("_4242;") ? 1 : 0;
    std::printf("search in memory \"_4242;\": %lld ms, %d found\n", timer.elapsed(), hits);
    return 0;
}

// The fixture, filled in a process of its own (so the figures below start from a clean process):
// the images first, then the texts, a thousand to a transaction, as one long history would stand.
int fill(const QString& folder, int count) {
    QRandomGenerator random(7);
    auto database = std::make_unique<ClipboardHistoryDatabase>(folder);
    if (database->open().failure != ClipboardHistoryDatabase::Failure::none) return 1;
    QElapsedTimer timer;
    timer.start();
    QList<ClipboardHistoryDatabase::Step> steps;
    auto add = [&](const ClipboardEntry& e) {
        steps << ClipboardHistoryDatabase::Step{ClipboardHistoryDatabase::Step::Kind::insertAtHead, e, {}, false, 0};
        if (e.isImage) QFile(database->imagePath(e.id)).open(QIODevice::WriteOnly);
        if (steps.size() < 1000) return true;
        return database->apply(std::exchange(steps, {})) == ClipboardHistoryDatabase::Failure::none;
    };
    QDir().mkpath(folder + "/Images");
    for (int i = 0; i < 200; ++i) add(imageEntry(i));
    for (int i = 0; i < count; ++i) {
        if (!add(textEntry(random))) return 1;
        if (i % 1000 == 999) std::fprintf(stderr, "\rfilling: %d", i + 1);
    }
    if (database->apply(steps) != ClipboardHistoryDatabase::Failure::none) return 1;
    // Rows stored a thousand at a time are indexed afterwards, as the writer does when idle.
    if (database->upkeep({}) != ClipboardHistoryDatabase::Upkeep::done) return 1;
    std::fprintf(stderr, "\n");
    const QString path = database->path();
    database.reset();
    // The index is merged once at the end, as a history grown copy by copy would have it after
    // its merges; other settings to try as FTS5 commands: CLIPBOARD_BENCH_FTS="automerge=8,optimize".
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        QStringList tables;  // the index's parts
        sqlite3_stmt* listed = nullptr;
        sqlite3_prepare_v2(db, "SELECT first FROM search_parts", -1, &listed, nullptr);
        while (sqlite3_step(listed) == SQLITE_ROW)
            tables << QString::fromLatin1(ClipboardHistoryDatabase::searchPartName(sqlite3_column_int64(listed, 0)));
        sqlite3_finalize(listed);
        for (const QString& command : qEnvironmentVariable("CLIPBOARD_BENCH_FTS", "optimize").split(',', Qt::SkipEmptyParts)) {
            const QStringList parts = command.split('=');
            int code = SQLITE_OK;
            for (const QString& table : std::as_const(tables)) {
                const QByteArray sql = parts.size() > 1
                    ? QString("INSERT INTO %1(%1, rank) VALUES('%2', %3)").arg(table, parts[0], parts[1]).toUtf8()
                    : QString("INSERT INTO %1(%1) VALUES('%2')").arg(table, parts[0]).toUtf8();
                if (code == SQLITE_OK) code = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            }
            std::printf("index (%lld parts): %s -> %s\n", qint64(tables.size()), qPrintable(command), sqlite3_errstr(code));
        }
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    std::printf("database history: %d text entries of 10 KiB + 200 images, filled in %lld s, file %.1f MiB\n", count,
                timer.elapsed() / 1000, QFile(path).size() / 1048576.0);
    return 0;
}

QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Windows trayer holds (the icons it embedded are children of its "panel" window's children).
int trayedWindows(const QString& trayWindows) {
    int count = 0;
    for (const QString& window : trayWindows.split(' ', Qt::SkipEmptyParts)) {
        const QString tree = toolOutput("/usr/bin/xwininfo", {"-tree", "-id", window});
        count += int(tree.count(QRegularExpression(QStringLiteral("\\n\\s+0x[0-9a-f]+ "))));
    }
    return count;
}

// Milliseconds from starting the program to its icon in trayer's tray, with the data folder given
// (XDG_DATA_HOME) and settings that keep a long history; the median of `runs`.
double startupToTrayIcon(const QString& program, const QString& home, const QString& trayWindow, int runs) {
    QDir().mkpath(home + "/config/Tolvane");
    QFile defaults(home + "/config/Tolvane/defaults.json");
    if (defaults.open(QIODevice::WriteOnly))
        defaults.write(QJsonDocument(QJsonObject{{"TolvaneSettings", QString::fromLatin1(
            QByteArray(R"({"clipboardMaxItems":100000})").toBase64())}}).toJson());
    defaults.close();
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        const int before = trayedWindows(trayWindow);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        p.start(program, {});
        double ms = -1;
        while (timer.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
            if (trayedWindows(trayWindow) > before) {
                ms = timer.nsecsElapsed() / 1e6;
                break;
            }
        }
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        if (ms >= 0) times << ms;
        QThread::msleep(500);  // the tray settles
    }
    if (times.isEmpty()) return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void measureStartup(const QString& program, const QString& fullHome) {
    QProcess tray;
    tray.start("/usr/bin/trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    if (!tray.waitForStarted(5000)) {
        std::printf("start-up to the tray icon: trayer did not start\n");
        return;
    }
    QThread::sleep(1);  // its windows are made
    QString trayWindow;
    for (int i = 0; i < 100 && trayWindow.isEmpty(); ++i) {
        trayWindow = toolOutput("/usr/bin/xdotool", {"search", "--class", "trayer"}).simplified();
        if (trayWindow.isEmpty()) QThread::msleep(50);
    }
    if (trayWindow.isEmpty()) {
        std::printf("start-up to the tray icon: trayer's window not found\n");
        return;
    }
    QTemporaryDir emptyHome(QDir::tempPath() + "/tolvane-startup-empty-XXXXXX");
    const double empty = startupToTrayIcon(program, emptyHome.path(), trayWindow, 5);
    const double full = startupToTrayIcon(program, fullHome, trayWindow, 5);
    std::printf("start-up to the tray icon (trayer, median of 5): empty history %.0f ms, this history %.0f ms,"
                " %.2fx (goal <= 1.5x)\n", empty, full, empty > 0 ? full / empty : -1.0);
    tray.kill();
    tray.waitForFinished(3000);
}

int runDatabase(const QString& home, int count, int copies, const QString& program, const QString& kept) {
    QRandomGenerator random(8);
    std::fflush(stdout);
    // Where the program looks for its history, so the start-up can be timed on the same file.
    const QString folder = home + "/data/Tolvane";
    const QString filled = kept.isEmpty() ? folder : kept + "/" + QString::number(count);
    if (!QFile::exists(filled + "/clipboard.sqlite")
        && QProcess::execute(QCoreApplication::applicationFilePath(), {"--fill", filled, QString::number(count)}) != 0) {
        std::printf("could not fill the fixture\n");
        return 1;
    }
    if (filled != folder) {
        QDir().mkpath(home + "/data");
        if (QProcess::execute("/bin/cp", {"-a", filled, folder}) != 0) {
            std::printf("could not copy the fixture\n");
            return 1;
        }
    }
    if (!program.isEmpty()) measureStartup(program, home);
    std::fflush(stdout);
    std::printf("RSS before start-up: %.0f MiB\n", rssMiB());

    ClipboardHistoryStore store(folder, QString());
    store.setMaxItems(count + 200);
    QObject context;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    double mainCpu = threadCpuMs();
    bool complete = false;
    qint64 firstRowsMs = -1;
    qsizetype firstRows = 0;
    store.loadInBackground(
        &context,
        [&](std::optional<QString> notice) {
            firstRowsMs = timer.elapsed();
            firstRows = store.entries().size();
            if (notice) std::printf("notice: %s\n", qPrintable(*notice));
        },
        [&] {
            complete = true;
            loop.quit();
        });
    const double launchCpu = threadCpuMs() - mainCpu;
    if (!complete) loop.exec();
    std::printf("start-up: the main thread spent %.2f ms starting the load (the tray does not wait for it)\n", launchCpu);
    std::printf("first rows: %lld rows after %lld ms (goal <= 50 ms)\n", qint64(firstRows), firstRowsMs);
    std::printf("whole list: %lld entries after %lld ms, %.0f ms main-thread CPU in all\n",
                qint64(store.entries().size()), timer.elapsed(), threadCpuMs() - mainCpu);
    std::printf("RSS after start-up: %.0f MiB (goal <= 120 MB)\n", rssMiB());

    store.flush();
    measureCopies(store, random, copies, [&] { store.flush(); });
    std::printf("RSS after the copies: %.0f MiB (goal <= 120 MB)\n", rssMiB());

    // Pasting a long entry reads it whole first (on the writer).
    const QUuid oldest = store.entries().last().id;
    timer.restart();
    qsizetype wholeLength = -1;
    store.readWhole(oldest, &context, [&](std::optional<ClipboardEntry> whole) {
        wholeLength = whole ? whole->text.size() : -1;
        loop.quit();
    });
    loop.exec();
    std::printf("whole entry read for a paste: %lld ms, %lld characters (the list holds %lld)\n", timer.elapsed(),
                qint64(wholeLength), qint64(store.entries().last().text.size()));

    // As the panel asks: the first page (ClipboardHistoryStore::kFirstPage matches, more than the
    // panel shows at once) is the answer the user waits for; the rest follows while the list is
    // already shown. The time to the first 20 matches is printed too.
    // Twice: the first round also pays what a process does once (its tables of case folds, pages
    // not yet cached).
    // CLIPBOARD_BENCH_QUERIES="a,b" searches those instead.
    QStringList queries{"_4242;", "Screenshot 1920", "no such text anywhere", "compute value", "ab", "ą", "e"};
    if (qEnvironmentVariableIsSet("CLIPBOARD_BENCH_QUERIES"))
        queries = qEnvironmentVariable("CLIPBOARD_BENCH_QUERIES").split(',');
    for (const char* round : {"", " (again)"})
    for (const QString& query : std::as_const(queries)) {
        double firstMs = -1;
        double twentyMs = -1;
        double firstCpu = 0;
        qsizetype firstRows = 0;
        qsizetype found = 0;
        bool complete = false;
        timer.restart();
        const double cpu = processCpuMs();
        store.search(query, &context, [&](const QList<QUuid>& ids, bool last) {
            if (firstMs < 0) {
                firstMs = timer.nsecsElapsed() / 1e6;
                firstCpu = processCpuMs() - cpu;
                firstRows = ids.size();
            }
            found += ids.size();
            if (twentyMs < 0 && (found >= 20 || last)) twentyMs = timer.nsecsElapsed() / 1e6;
            complete = last;
            if (last) loop.quit();
        });
        if (!complete) loop.exec();
        std::printf("search%s \"%s\": first page (%lld rows) after %.1f ms, %.1f ms CPU (goal <= 50 ms); 20 rows after %.1f ms; whole answer (%lld found) after %.1f ms, %.1f ms CPU\n",
                    round, qPrintable(query), qint64(firstRows), firstMs, firstCpu, twentyMs, qint64(found),
                    timer.nsecsElapsed() / 1e6, processCpuMs() - cpu);
    }
    return 0;
}

qint64 handedBytes() { return procValue("/proc/self/io", "wchar:"); }

// A developer's copy: a command, a path, an identifier, a log line, a URL; one in twenty a
// snippet of 2 to 10 KiB. Each holds a token of its own.
ClipboardEntry developerCopy(QRandomGenerator& random, int n) {
    static const char* words[] = {"git", "rebase", "--onto", "origin/main", "sudo", "systemctl", "restart", "nginx",
                                  "/home/ala/src/tolvane/", "const", "auto", "QString", "return", "ERROR",
                                  "connection", "refused", "docker", "compose", "up", "-d", "SELECT", "FROM",
                                  "WHERE", "kubectl", "logs", "-f", "https://github.com/", "npm", "run", "build",
                                  "std::vector<int>", "0x7f3a", "TODO", "assert", "make", "-j8", "ssh", "deploy@"};
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    QString text = QStringLiteral("t%1q ").arg(n);
    const int length = random.bounded(20) == 0 ? 2048 + random.bounded(8192) : 12 + random.bounded(180);
    while (text.size() < length) {
        text += QLatin1String(words[random.bounded(int(std::size(words)))]);
        text += random.bounded(8) == 0 ? QStringLiteral("\n    ") : QStringLiteral(" ");
        if (random.bounded(6) == 0) text += QString::number(random.bounded(100000));
    }
    e.text = text;
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.sourceApp = QStringLiteral("Terminal");
    e.sourceDesktopId = QStringLiteral("org.gnome.Terminal");
    e.contentKey = e.computeContentKey();
    return e;
}

// Deleting older entries of a history of developer's copies: the bytes written by one delete and
// by 20 in a row, their wipe included, and how long a copy made while the wipe runs waits to be
// stored. The history is filled a thousand copies to a transaction and indexed first.
int runDeletes(const QString& dir, const QList<int>& sizes) {
    for (const int count : sizes) {
        const QString folder = dir + "/deletes-" + QString::number(count);
        QRandomGenerator random(count);
        QList<QUuid> ids;  // oldest first
        {
            ClipboardHistoryDatabase database(folder);
            if (database.open().failure != ClipboardHistoryDatabase::Failure::none) return 1;
            QList<ClipboardHistoryDatabase::Step> steps;
            for (int n = 0; n < count; ++n) {
                const ClipboardEntry e = developerCopy(random, n);
                ids << e.id;
                steps << ClipboardHistoryDatabase::Step{ClipboardHistoryDatabase::Step::Kind::insertAtHead, e, {}, false, 0};
                if ((steps.size() == 1000 || n == count - 1)
                    && database.apply(std::exchange(steps, {})) != ClipboardHistoryDatabase::Failure::none)
                    return 1;
            }
            if (database.upkeep({}) != ClipboardHistoryDatabase::Upkeep::done) return 1;
        }
        QObject context;
        QEventLoop loop;
        ClipboardHistoryStore store(folder, QString());
        store.setMaxItems(count + 100);
        store.load();
        store.flush();
        std::printf("deletes in a history of %d developer's copies (file %.1f MiB):\n", count,
                    QFile(folder + "/clipboard.sqlite").size() / 1048576.0);
        // Older entries, spread over the history (81 in all).
        QList<QUuid> victims;
        for (int k = 0; k < 81; ++k) victims << ids.at(qint64(k) * (count - 2) / 81);
        int next = 0;
        auto older = [&] { return victims.at(next++); };
        qint64 handed = handedBytes(), written = writtenBytes();
        store.removeEntry(older());
        store.flush();
        std::printf("  one delete: %.2f MB handed to the file system, %.2f MB to the disk\n",
                    (handedBytes() - handed) / 1e6, (writtenBytes() - written) / 1e6);
        handed = handedBytes();
        written = writtenBytes();
        for (int k = 0; k < 20; ++k) store.removeEntry(older());
        store.flush();
        std::printf("  20 deletes in a row, one wipe: %.2f MB handed, %.2f MB to the disk"
                    " (goal at 10,000: under 30 MB in all)\n",
                    (handedBytes() - handed) / 1e6, (writtenBytes() - written) / 1e6);
        handed = handedBytes();
        for (int k = 0; k < 20; ++k) {
            store.removeEntry(older());
            store.flush();
        }
        std::printf("  20 deletes each wiped on its own: %.2f MB per delete\n", (handedBytes() - handed) / 20e6);

        // A copy with nothing else on the writer, stored once a read queued behind it answers.
        {
            const ClipboardEntry copy = developerCopy(random, count + 2);
            QElapsedTimer alone;
            alone.start();
            copyInto(store, copy);
            qint64 aloneMs = -1;
            store.readWhole(copy.id, &context, [&](std::optional<ClipboardEntry>) {
                aloneMs = alone.elapsed();
                loop.quit();
            });
            loop.exec();
            std::printf("  a copy with nothing else to do: stored after %lld ms\n", aloneMs);
        }
        // A copy made as the wipe begins (on the main thread, the wipe started by the pause after the
        // deletes); stored once a read queued behind it answers.
        for (int k = 0; k < 20; ++k) store.removeEntry(older());
        QElapsedTimer timer;
        qint64 storedMs = -1;
        std::atomic<bool> begun{false};
        store.onWipe = [&] {
            if (begun.exchange(true)) return;
            QMetaObject::invokeMethod(&context, [&] {
                const ClipboardEntry copy = developerCopy(random, count + 1);
                timer.start();
                copyInto(store, copy);
                store.readWhole(copy.id, &context, [&](std::optional<ClipboardEntry>) {
                    storedMs = timer.elapsed();
                    loop.quit();
                });
            }, Qt::QueuedConnection);
        };
        loop.exec();  // the wipe begins once the deletes pause
        store.settle();
        store.onWipe = nullptr;
        std::printf("  a copy made as the wipe of 20 deletes begins: stored after %lld ms (goal: within a second)\n",
                    storedMs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly) && !app.arguments().contains("--fill"))
        std::printf("load average: %s", load.readAll().constData());
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == "--fill") return fill(args.value(1), args.value(2).toInt());
    if (args.value(0) == "--deletes") {
        QList<int> sizes;
        for (const QString& size : args.mid(1)) sizes << size.toInt();
        if (sizes.isEmpty()) sizes = {100, 10000, 100000};
        QTemporaryDir dir(QDir::tempPath() + "/tolvane-clipboard-bench-XXXXXX");
        return runDeletes(dir.path(), sizes);
    }
    const bool json = args.removeAll("--json") > 0;
    QString program;
    QString kept;
    if (const qsizetype at = args.indexOf("--fixture"); at >= 0 && at + 1 < args.size()) {
        kept = QFileInfo(args.at(at + 1)).absoluteFilePath();
        args.remove(at, 2);
    }
    if (const qsizetype at = args.indexOf("--startup"); at >= 0 && at + 1 < args.size()) {
        program = QFileInfo(args.at(at + 1)).absoluteFilePath();
        args.remove(at, 2);
    }
    const int count = args.value(0, json ? "1000" : "100000").toInt();
    const int copies = args.value(1, json ? "40" : "200").toInt();
    QTemporaryDir dir(QDir::tempPath() + "/tolvane-clipboard-bench-XXXXXX");
    return json ? runJson(dir.path(), count, copies) : runDatabase(dir.path(), count, copies, program, kept);
}
