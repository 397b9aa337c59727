#pragma once

#include <QObject>

// Tells the program that the system is about to sleep, early enough to act first: the backend
// holds off the sleep from before the announcement until readyToSleep() (or the system's own
// limit), and takes the hold again after waking.
class SystemSleep : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemSleep() override = default;

    // Lets the announced sleep go ahead; nothing when no sleep is waiting.
    virtual void readyToSleep() = 0;

signals:
    void willSleep();
    void didWake();
};
