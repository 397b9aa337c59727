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

    // What becomes of the window once the command ends. Most terminals close their window then and
    // end with status 0 whatever the command's, so what it last wrote is never read: after a
    // status of `statuses` the window stays open, `text` on its last line, until the user presses
    // Enter. `finished` is called on the main thread with the command's own exit status once it
    // ends, however the terminal runs it (also as the client of a terminal server).
    struct Hold {
        QList<int> statuses;
        QString text;
        std::function<void(int status)> finished;
    };

    // Opens a terminal window running the command, given as a program and its arguments (never
    // a shell line); the reason when none could be started.
    virtual std::optional<LaunchFailure> runCommand(const QStringList& command, Ended ended = {},
                                                    const Hold& hold = {}) = 0;
};
