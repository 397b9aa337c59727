#pragma once

// Helpers for tests that drive the real tolvane binary on a virtual display.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a tool to its end (at most 10 s) and returns its trimmed standard output.
QString runTool(const QString& program, const QStringList& args);
// Visible top-level windows whose title matches exactly (xdotool).
QStringList visibleWindows(const QString& title);
// Writes a file, creating its folder.
bool writeFileAt(const QString& path, const QByteArray& bytes);
// The program's executable in this build.
QString programPath();
// defaults.json of a user who finished the setup wizard: the program starts without a window.
bool writeFinishedOnboarding();

// Starts the real program and ends whatever is still running when it goes away.
class ProgramRuns {
public:
    ProgramRuns() = default;
    ~ProgramRuns();
    ProgramRuns(const ProgramRuns&) = delete;
    ProgramRuns& operator=(const ProgramRuns&) = delete;

    QProcess* start(const QStringList& args = {},
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

private:
    QList<QProcess*> m_started;
};
