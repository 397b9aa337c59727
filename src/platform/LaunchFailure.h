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
    };
    Reason reason = Reason::cannotStart;
    QString subject;

    bool operator==(const LaunchFailure&) const = default;
};
