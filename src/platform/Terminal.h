#pragma once

#include <QObject>
#include <QString>
#include "platform/LaunchFailure.h"

#include <QStringList>
#include <optional>

// The desktop's terminal emulator. Main thread.
class Terminal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens a terminal window working in the folder; the reason when none could be started.
    virtual std::optional<LaunchFailure> openFolder(const QString& folder) = 0;
    // Opens a terminal window running the command, given as a program and its arguments (never
    // a shell line); the reason when none could be started.
    virtual std::optional<LaunchFailure> runCommand(const QStringList& command) = 0;
};
