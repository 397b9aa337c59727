#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// The applications the user runs, by process id, with the name each gives itself (empty when it
// gives none: the words shown then come from core).
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    // May block briefly (it asks the display server); callers run it off the main thread.
    virtual QHash<qint32, QString> byProcessId() const = 0;
};
