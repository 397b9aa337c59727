// Shortcut press to the first painted frame of the clipboard quick panel, with a history of 40
// entries (or the count given) of which a quarter are screenshots. Prints the first opening with
// the window built ahead (as the program builds it, hidden, after its start), the first opening
// of a bare process that builds the window at the opening (in a child process), and later ones.
// Needs an X display and a session bus (for example: xvfb-run -a dbus-run-session
// build/bench/ClipboardPanelBenchmark 100000); a bare process without a bus waits for D-Bus's
// own start at its first opening.
//   ClipboardPanelBenchmark --program PROGRAM --fixture DIR [openings=10]
//       the program itself (openbox, trayer, a history filled by ClipboardHistoryBench --fixture
//       DIR), opened by its shortcut (xdotool) once it has settled after its start; the program
//       writes when each opening's first rows were drawn.
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/views/ClipboardPanelWindow.h"
#include "clipboard/ClipboardQuickPanel.h"
#include "clipboard/views/ClipboardPanelView.h"
#include "core/LiquidGlassSettings.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// A history as a developer's day leaves it.
class BenchHistory : public ClipboardManager {
public:
    QList<ClipboardEntry> entries;
    void configure(bool, int) override {}
    void cleanupPreviewStorage() override {}
    void registerShortcut() override {}
    QList<ClipboardEntry> history() const override { return entries; }
    bool pasteAfterSelection() const override { return true; }
};

QByteArray screenshotThumbnail(int seed) {
    QImage image(360, 203, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromHsv((seed * 37) % 360, 90, 120));
    for (int i = 0; i < 6; ++i) {
        p.fillRect(20 + i * 30, 20 + i * 18, 200, 120, QColor(240, 240, 240));
        p.fillRect(20 + i * 30, 20 + i * 18, 200, 14, QColor(60, 60, 70));
    }
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return out;
}

QList<ClipboardEntry> developerHistory(int count) {
    const QStringList texts{
        "git rebase -i HEAD~3",
        "https://github.com/tolvane/tolvane/pull/418/files?utm_source=slack",
        "const server = createServer({ port: 5173, host: '127.0.0.1' });",
        "docker compose logs -f api --since 10m",
        "SELECT id, email FROM users WHERE created_at > now() - interval '1 day';",
        "Thanks, merged! I'll cut the release after CI is green.",
        "export DATABASE_URL=postgres://dev:dev@localhost:5432/app",
        "func handle(w http.ResponseWriter, r *http.Request) {\n\tw.WriteHeader(204)\n}",
        "https://docs.python.org/3/library/asyncio-task.html#asyncio.TaskGroup",
        "npm run build && npm run test -- --watch=false",
    };
    QList<ClipboardEntry> out;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        ClipboardEntry e;
        e.id = QUuid::createUuid();
        e.timestamp = now.addSecs(-i * 317);
        e.sourceApp = i % 3 ? QStringLiteral("Terminal") : QStringLiteral("Firefox");
        e.sourceDesktopId = i % 3 ? QStringLiteral("org.gnome.Terminal") : QStringLiteral("firefox");
        e.sourceWindowTitle = QStringLiteral("~/src/tolvane");
        if (i % 4 == 1) {
            e.isImage = true;
            e.text = QStringLiteral("Image 2560 × 1440");
            e.imageWidth = 2560;
            e.imageHeight = 1440;
            e.byteSize = 1843200 + i * 1000;
            if (i < 40) e.thumbnailData = screenshotThumbnail(i);
        } else if (i == 6) {
            e.text = QStringLiteral("README.md, package.json");
            e.fileURLs = QStringList{"file:///home/dev/src/app/README.md", "file:///home/dev/src/app/package.json"};
        } else {
            e.text = texts[i % texts.size()];
        }
        e.isPinned = i == 12;
        out << e;
    }
    return out;
}

// Milliseconds from the shortcut's action to the list's first paint.
double openOnce(ClipboardQuickPanel& panel) {
    QElapsedTimer timer;
    bool painted = false;
    struct PaintWatch : QObject {
        bool* painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *painted = true;
            return false;
        }
    };
    PaintWatch watch;
    watch.painted = &painted;
    timer.start();
    panel.toggle();  // what the shortcut runs
    auto* window = static_cast<ClipboardPanelWindow*>(panel.surface());
    window->panel()->list()->viewport()->installEventFilter(&watch);
    while (!painted && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    window->panel()->list()->viewport()->removeEventFilter(&watch);
    panel.hide();
    // A user opens it again later than Qt's 100 ms hold on a window that lost the keyboard (an
    // opening inside it waits for its end): let it pass, so the figure is the panel's own.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ms;
}


QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

double rssMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(status.readAll());
    return m.hasMatch() ? m.captured(1).toDouble() / 1024 : -1;
}

// The program with a filled history, opened by its shortcut; the figures are the ones it writes.
int measureProgram(const QString& program, const QString& fixture, int openings) {
    if (!QFile::exists(fixture + "/clipboard.sqlite")) {
        std::printf("no history in %s (make one with ClipboardHistoryBench --fixture)\n", qPrintable(fixture));
        return 1;
    }
    QTemporaryDir home(QDir::tempPath() + "/tolvane-panel-bench-XXXXXX");
    QDir().mkpath(home.path() + "/data");
    QDir().mkpath(home.path() + "/config/Tolvane");
    if (QProcess::execute("/bin/cp", {"-a", fixture, home.path() + "/data/Tolvane"}) != 0) return 1;
    QFile defaults(home.path() + "/config/Tolvane/defaults.json");
    if (defaults.open(QIODevice::WriteOnly))
        defaults.write(QJsonDocument(QJsonObject{{"TolvaneSettings", QString::fromLatin1(
            QByteArray(R"({"clipboardMaxItems":100000,"hasCompletedOnboarding":true})").toBase64())}}).toJson());
    defaults.close();

    QProcess windowManager;
    windowManager.start("/usr/bin/openbox", {});
    QProcess tray;
    tray.start("/usr/bin/trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    QThread::sleep(1);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("QT_LOGGING_RULES", "tolvane.clipboard.quickpanel.info=true");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, {});
    if (!p.waitForStarted(10000)) return 1;
    QString log;
    auto wait = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            p.waitForReadyRead(20);
            log += QString::fromUtf8(p.readAllStandardError());
        }
    };
    // Started, the history read and the panel built ahead (2 s after the tray icon).
    wait(8000);
    const double rssBefore = rssMiB(p.processId());
    const QRegularExpression drawn(QStringLiteral("opening (\\d+): first rows drawn ([0-9.]+) ms"));
    QList<double> times;
    for (int i = 0; i < openings; ++i) {
        log.clear();
        toolOutput("/usr/bin/xdotool", {"key", "alt+v"});
        QElapsedTimer t;
        t.start();
        QRegularExpressionMatch m;
        while (t.elapsed() < 5000 && !(m = drawn.match(log)).hasMatch()) wait(20);
        times << (m.hasMatch() ? m.captured(2).toDouble() : -1);
        wait(300);
        toolOutput("/usr/bin/xdotool", {"key", "Escape"});
        wait(700);
    }
    const double rssAfter = rssMiB(p.processId());
    p.terminate();
    if (!p.waitForFinished(10000)) p.kill();
    tray.kill();
    windowManager.kill();
    tray.waitForFinished(3000);
    windowManager.waitForFinished(3000);
    if (times.isEmpty() || times.first() < 0) {
        std::printf("the panel did not open (no figure written)\n");
        return 1;
    }
    QList<double> later = times.mid(1);
    std::sort(later.begin(), later.end());
    std::printf("the program, %s: shortcut (as the program receives it) to the first rows drawn\n", qPrintable(fixture));
    std::printf("  first opening (window built ahead after the start): %.1f ms (goal <= 50 ms)\n", times.first());
    if (!later.isEmpty())
        std::printf("  later openings: median %.1f ms, worst %.1f ms\n", later[later.size() / 2], later.last());
    std::printf("  RSS before the first opening %.0f MiB, after %d openings %.0f MiB (goal <= 120 MB)\n", rssBefore,
                openings, rssAfter);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (const qsizetype at = args.indexOf("--program"); at >= 0 && at + 1 < args.size()) {
        const QString program = QFileInfo(args.at(at + 1)).absoluteFilePath();
        args.remove(at, 2);
        QString fixture;
        if (const qsizetype f = args.indexOf("--fixture"); f >= 0 && f + 1 < args.size()) {
            fixture = QFileInfo(args.at(f + 1)).absoluteFilePath();
            args.remove(f, 2);
        }
        return measureProgram(program, fixture, std::max(2, args.value(0, "10").toInt()));
    }
    // The child's part: only the first opening of a bare process, the window built at the opening.
    const bool builtAtOpening = args.removeAll("--built-at-opening") > 0;
    const int count = std::max(1, args.value(0, "40").toInt());
    BenchHistory history;
    history.entries = developerHistory(count);
    ClipboardBrowser browser(QCursor::pos());
    ClipboardQuickPanel::Services services;
    services.manager = &history;
    services.browser = &browser;
    services.pointer = [] { return QPointF(QCursor::pos()); };
    services.workAreaAt = [](QPointF) -> std::optional<QRect> {
        return QGuiApplication::primaryScreen()->availableGeometry();
    };
    services.makeSurface = [&](ClipboardQuickPanel& controller) {
        return std::make_unique<ClipboardPanelWindow>(controller, history, browser, LiquidGlassSettings::shared(),
                                                      [] { return true; });
    };
    ClipboardQuickPanel panel(std::move(services));
    if (builtAtOpening) {
        std::printf("%.1f\n", openOnce(panel));
        return 0;
    }

    // As the program does: built ahead, hidden, then a pause before the user presses the shortcut.
    QElapsedTimer preparing;
    preparing.start();
    panel.prepare();
    const double prepareMs = preparing.nsecsElapsed() / 1e6;
    while (preparing.elapsed() < prepareMs + 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double first = openOnce(panel);
    QList<double> later;
    for (int i = 0; i < 20; ++i) later << openOnce(panel);
    std::sort(later.begin(), later.end());
    const QString bare = toolOutput(QCoreApplication::applicationFilePath(),
                                    {"--built-at-opening", QString::number(count)}).trimmed();
    std::printf("clipboard quick panel, %d entries (a quarter images), shortcut to first painted frame\n", count);
    std::printf("  first opening, the window built ahead (%.1f ms, off the opening): %.1f ms (goal: 50 ms at 100,000)\n",
                prepareMs, first);
    std::printf("  first opening of a bare process, the window built at the opening: %s ms\n", qPrintable(bare));
    std::printf("  later openings: median %.1f ms, worst %.1f ms (goal: under 100 ms; 50 ms at 100,000)\n",
                later[later.size() / 2], later.last());
    // A copy while the panel is closed: the history changes and says so.
    QList<double> copies;
    for (int i = 0; i < 20; ++i) {
        ClipboardEntry e = history.entries.at(i % 10);
        e.id = QUuid::createUuid();
        history.entries.prepend(e);
        history.entries.removeLast();
        QElapsedTimer timer;
        timer.start();
        emit history.changed();
        copies << timer.nsecsElapsed() / 1e6;
    }
    std::sort(copies.begin(), copies.end());
    std::printf("  a copy's change with the panel closed: median %.2f ms, worst %.2f ms\n", copies[copies.size() / 2],
                copies.last());
    return 0;
}
