#pragma once

#include <QObject>
#include <QString>
#include "platform/LaunchFailure.h"

#include <QStringList>
#include <functional>
#include <optional>

// The desktop's terminal emulator. Main thread.
class Terminal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens a terminal window working in the folder; the reason when none could be started.
    virtual std::optional<LaunchFailure> openFolder(const QString& folder) = 0;
    // Called on the main thread once a terminal started by runCommand ends: with why, when it
    // ended with an error so soon after its start that it cannot have been seen (a terminal that
    // aborts for want of its fonts), else with nothing.
    using Ended = std::function<void(const std::optional<LaunchFailure>&)>;

    // Opens a terminal window running the command, given as a program and its arguments (never
    // a shell line); the reason when none could be started.
    virtual std::optional<LaunchFailure> runCommand(const QStringList& command, Ended ended = {}) = 0;
};
