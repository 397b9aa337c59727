// Shortcut press to the first painted frame of the clipboard quick panel, with a history of 40
// entries (or the count given) of which a quarter are screenshots. Prints the first opening (the window is built) and later
// ones. Needs an X display (for example: xvfb-run -a build/bench/ClipboardPanelBenchmark).
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/ClipboardPanelWindow.h"
#include "clipboard/ClipboardQuickPanel.h"
#include "clipboard/ClipboardPanelView.h"
#include "core/LiquidGlassSettings.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QListView>
#include <QPainter>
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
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

    const double first = openOnce(panel);
    QList<double> later;
    for (int i = 0; i < 20; ++i) later << openOnce(panel);
    std::sort(later.begin(), later.end());
    std::printf("clipboard quick panel, %d entries (a quarter images), shortcut to first painted frame\n", count);
    std::printf("  first opening (window built): %.1f ms\n", first);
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
