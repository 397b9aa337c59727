#pragma once

// A project task that never ends, started in the real program as its user starts it: the lint of
// the one stored project, from the workspace page of the preferences. For the tests of how the
// program ends while a task runs.
#include "support/ProgramDriver.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <optional>

// Gone, or a zombie nobody reaps yet (its process is over).
bool processGone(qint32 pid);

// Presses the program's one enabled, showing push button named `pl` or `en` (its two wordings)
// over the accessibility bus: the program runs with its bridge on, as startWatcher starts it. By the
// name, not by the keyboard: a window that still fills or redraws has another Tab order, and a key
// would press whatever holds the focus.
::testing::AssertionResult pressButton(const QProcess& program, const QString& pl, const QString& en);

// The program started on one stored project whose lint starts a child and waits for it, both
// writing their pids in the project's folder; with `ignoresTerm` both ignore SIGTERM.
struct RunningWatcher {
    QProcess* program = nullptr;
    qint32 shell = 0;
    qint32 child = 0;
};
// Starts the program with its accessibility bridge on, opens the workspace page over the session
// bus, presses the lint's Run button once by its name on the accessibility bus and waits until the
// task's shell and child wrote their pids.
::testing::AssertionResult startWatcher(ProgramRuns& runs, const QString& folder, bool ignoresTerm,
                                        RunningWatcher& watcher);
// The same start up to the press of Run, without waiting for the task's processes (its shell
// and child stay 0): its launch may still be waiting for the login shell's environment.
::testing::AssertionResult pressRunLint(ProgramRuns& runs, const QString& folder, bool ignoresTerm,
                                        RunningWatcher& watcher);
// The number a file holds, as a process writes its pid; none until it is there.
std::optional<qint32> pidInFile(const QString& path);
