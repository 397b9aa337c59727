#pragma once

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <vector>

// The window manager's background as the program's: the work on the thread pool, its answer back on
// the main thread.
inline void onThreadPool(std::function<std::function<void()>()> work) {
    QThreadPool::globalInstance()->start(
        [work] { QMetaObject::invokeMethod(QCoreApplication::instance(), work(), Qt::QueuedConnection); });
}

// Runs a tool to its end (at most 10 s) and gives what it printed.
inline QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(scaledWaitMs(10000))) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A window's frame as the X server and the manager tell it: the client's place grown by the
// manager's _NET_FRAME_EXTENTS; empty until the manager has set them.
inline QRect frameOnServer(quint64 id) {
    const QString info = runTool("/usr/bin/xwininfo", {"-id", QString::number(id)});
    const auto field = [&info](const char* name) {
        const QRegularExpression re(QString("%1:\\s+(-?\\d+)").arg(QRegularExpression::escape(name)));
        return re.match(info).captured(1).toInt();
    };
    const QRect client(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    const QString extents = runTool("/usr/bin/xprop", {"-id", QString::number(id), "_NET_FRAME_EXTENTS"});
    const QStringList parts = extents.section('=', 1).split(',');
    if (parts.size() != 4) return {};
    return client.adjusted(-parts[0].trimmed().toInt(), -parts[2].trimmed().toInt(), parts[1].trimmed().toInt(),
                           parts[3].trimmed().toInt());
}

// A window of another process for display tests: the test binary started again with `variable`
// set to the title, which its main answers by showing a window of that title and printing the
// window's id.
struct WindowClient {
    std::unique_ptr<QProcess> process;
    quint64 window = 0;
    qint64 pid = 0;
    QString title;

    // Started, its window read, and waited for until the window manager manages it (so the next
    // one started does not race it for the focus).
    void start(const char* variable, const QString& windowTitle) {
        title = windowTitle;
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(variable, title);
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(), {});
        process->waitForReadyRead(scaledWaitMs(10000));
        window = process->readLine().trimmed().toULongLong();
        pid = process->processId();
        waitUntil([&] { return runTool("wmctrl", {"-l"}).contains(QString::asprintf("0x%08llx", window)); }, 10000);
    }
    void stop() {
        process->kill();
        process->waitForFinished(scaledWaitMs(5000));
    }
};
