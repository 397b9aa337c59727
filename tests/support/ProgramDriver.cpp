/*
 * Helpers that run programs for tests: small tools to their end with their output captured, and
 * the real binary through a list that owns each process. The time limits pass through
 * scaledWaitMs, and a process still running when the list goes away is killed.
 */
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(scaledWaitMs(10000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList visibleWindows(const QString& title) {
    // The title goes into the pattern unescaped, so a caller can pass alternatives such as
    // (Ustawienia|Settings).
    const QString out = runTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    // Splitting an empty string would give one empty entry, which would count as a window.
    return out.isEmpty() ? QStringList() : out.split('\n');
}

bool writeFileAt(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(bytes) == bytes.size();
}

QString programPath() { return QStringLiteral(TOLVANE_BINARY); }

bool writeFinishedOnboarding() {
    const QJsonObject defaults{{"TolvaneSettings", QString::fromLatin1(QByteArray("{}").toBase64())}};
    return writeFileAt(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tolvane/defaults.json",
                       QJsonDocument(defaults).toJson());
}

ProgramRuns::~ProgramRuns() {
    for (QProcess* p : m_started) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(scaledWaitMs(5000));
        }
        delete p;
    }
}

QProcess* ProgramRuns::start(const QStringList& args, QProcess::ProcessChannelMode channels,
                             const QProcessEnvironment& environment) {
    auto* p = new QProcess;
    p->setProcessChannelMode(channels);
    p->setProcessEnvironment(environment);
    p->start(programPath(), args);
    // The list owns the process from here: callers must not delete the returned pointer, which
    // dies with this object.
    m_started << p;
    p->waitForStarted(scaledWaitMs(5000));
    return p;
}
