// The clipboard history's cost on the main thread: one 0.35 s poll with nothing new (the steady
// state) and recording a 4K screenshot copied by another program. Needs an X display and xclip
// (for example: xvfb-run -a build/bench/ClipboardBenchmark).
#include "core/HotKeyManager.h"
#include "clipboard/LiveClipboardManager.h"
#include "platform/Platform.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbPasteboard.h"
#include "platform/linux/JsonFileDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// Counts only the calling thread's CPU, so time it spends blocked or waiting for a core, and work
// done on other threads, stays out of the figure.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A desktop screenshot: a wallpaper gradient, windows with title bars and lines of text.
QByteArray screenshotPng() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 3840, 2160);
    sky.setColorAt(0, QColor(40, 60, 110));
    sky.setColorAt(1, QColor(190, 110, 80));
    p.fillRect(image.rect(), sky);
    // The fixed seed gives the same window positions, colours and text on each run, so the PNG to
    // be recorded stays comparable between runs.
    QRandomGenerator random(7);
    QFont font("monospace");
    font.setPixelSize(22);
    p.setFont(font);
    for (int w = 0; w < 6; ++w) {
        // The bounds keep each window wholly inside the image: x + width is at most 2399 + 1400 =
        // 3799 of 3840, y + height at most 1199 + 900 = 2099 of 2160.
        const QRect frame(random.bounded(2400), random.bounded(1200), 1400, 900);
        p.fillRect(frame, QColor(250, 250, 250));
        p.fillRect(frame.x(), frame.y(), frame.width(), 44, QColor(60, 60, 66));
        for (int line = 0; line < 34; ++line) {
            p.setPen(QColor::fromHsv(random.bounded(360), 160, 120));
            // The last baseline is 80 + 33 * 24 = 872 below the frame's top, still inside its 900
            // pixels.
            p.drawText(frame.x() + 20, frame.y() + 80 + line * 24,
                       QString("    const auto value_%1 = compute(%2, \"%3\");")
                           .arg(line).arg(random.bounded(1000)).arg(random.bounded(99999)));
        }
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("needs an X display\n");
        return 1;
    }
    QTemporaryDir dir;
    JsonFileDefaults defaults(dir.path() + "/defaults.json");
    XcbHotKeys hotKeys;
    Platform services;
    services.defaults = &defaults;
    services.hotKeys = &hotKeys;
    Platform::install(services);
    XcbPasteboard pasteboard;
    QtImageCodec codec;
    X11DesktopWindows windows;
    LiveClipboardManager manager({&pasteboard, &codec, &windows, &defaults, dir.path() + "/Tolvane", dir.path()},
                                 40, false, false);
    // A history as a day of work leaves it.
    for (int i = 0; i < 40; ++i) {
        pasteboard.write({{"text/plain", QString("git commit -m \"step %1\" && npm run build -- --mode=%2")
                                             .arg(i).arg(i % 3).toUtf8()}});
        manager.markCurrentChangeSeen();
    }

    constexpr int kPolls = 20000;
    // One poll outside the timing takes up whatever the writes above left to notice, so the timed
    // loop meets an unchanged clipboard.
    manager.checkPasteboard();
    QElapsedTimer wall;
    const double cpu0 = threadCpuMs();
    wall.start();
    for (int i = 0; i < kPolls; ++i) manager.checkPasteboard();
    // Both figures end in microseconds: wall nanoseconds are divided by 1e3, CPU milliseconds
    // multiplied by 1e3. A loop of 40 ms gives 40,000 / 20,000 = 2 us a poll.
    std::printf("idle poll: %.3f us wall, %.3f us main-thread CPU per poll\n",
                wall.nsecsElapsed() / 1e3 / kPolls, (threadCpuMs() - cpu0) * 1e3 / kPolls);

    const QByteArray png = screenshotPng();
    std::printf("screenshot: 3840x2160, %.1f MB PNG\n", png.size() / 1048576.0);
    // The longest gap between two turns of the event loop while the screenshot is recorded.
    QElapsedTimer sinceTick, total;
    qint64 worstGapNs = 0;
    QTimer tick;
    tick.setInterval(1);
    // A handler that holds the main thread for 30 ms delays the next tick by as much, so the gap
    // reads about 30 ms. An idle loop already reads about 1 ms, the timer's interval.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstGapNs = std::max(worstGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    // The copy is noticed only on a poll, so the recording time printed below includes the wait
    // for one, up to 350 ms each time.
    QTimer poll;
    poll.setInterval(350);
    QObject::connect(&poll, &QTimer::timeout, &manager, &LiveClipboardManager::checkPasteboard);
    QObject::connect(&manager, &ClipboardManager::changed, [&] {
        if (!manager.history().isEmpty() && manager.history().first().isImage) app.quit();
    });
    // Ends the loop if no image ever reaches the history, for example when xclip cannot start; the
    // run then prints NO and returns 1.
    QTimer::singleShot(30000, &app, &QApplication::quit);
    // Let the loop settle first, then copy and start counting.
    sinceTick.start();
    tick.start();
    QProcess xclip;
    QTimer::singleShot(500, [&] {
        xclip.start("xclip", {"-selection", "clipboard", "-i", "-t", "image/png"});
        // QProcess buffers the PNG and feeds it to the pipe from the event loop; the channel
        // closes only once all of it is written, which gives xclip its end of input.
        xclip.write(png);
        xclip.closeWriteChannel();
        // Drops the gaps seen while the loop settled.
        worstGapNs = 0;
        total.start();
        poll.start();
    });
    app.exec();
    // Checked anew because the 30 s limit leaves the loop the same way a recorded image does.
    const bool recorded = !manager.history().isEmpty() && manager.history().first().isImage;
    std::printf("screenshot recorded: %s in %.1f ms, longest main-thread stall %.2f ms\n",
                recorded ? "yes" : "NO", total.nsecsElapsed() / 1e6, worstGapNs / 1e6);
    // The installed services point at locals of main, so they are taken out before those are
    // destroyed.
    Platform::install({});
    xclip.kill();
    return recorded ? 0 : 1;
}
