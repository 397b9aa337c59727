#pragma once

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>
#include <vector>

// Runs a tool to its end (at most 10 s) and gives what it printed.
inline QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(scaledWaitMs(10000))) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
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
