#pragma once

#include <QString>

// Why the desktop could not start something; the words for it are the caller's.
struct LaunchFailure {
    enum class Reason {
        toolMissing,        // the helper program (gio) is not installed
        cannotStart,        // `subject` could not be started
        noSuchApplication,  // `subject` does not exist
        notAProgram,        // `subject` is neither a desktop entry nor an executable
        noTerminal,         // no terminal emulator was found
        launcherFailed,     // the launcher (gio) ended with exit status `status` without starting `subject`
        launcherTimedOut,   // the launcher did not finish within its time limit
        endedAtOnce,        // the started `subject` ended at once with exit status `status`
    };
    Reason reason = Reason::cannotStart;
    QString subject;
    int status = 0;

    bool operator==(const LaunchFailure&) const = default;
};
