#pragma once

#include <QObject>

// Keeps the machine running with the lid closed, through a privileged rule.
class ClamshellControl : public QObject {
    Q_OBJECT
public:
    explicit ClamshellControl(QObject* parent = nullptr) : QObject(parent) {}

    // Queues a main-thread refresh of the rule's and lid mode's state, restoring sleep when a
    // previous run left it disabled.
    virtual void start() = 0;
    // Re-enables lid sleep synchronously when this program disabled it; otherwise nothing.
    virtual void restoreOnTermination() = 0;

signals:
    void changed();
};
