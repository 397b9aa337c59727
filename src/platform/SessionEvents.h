#pragma once

#include <QObject>

// The screen locking and the machine going to sleep. Signals arrive on the main thread.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionEvents() override = default;

    // While watching, the backend also holds back sleep briefly so `aboutToSleep` handlers run
    // before the machine sleeps.
    virtual void setWatching(bool watching) = 0;
    virtual bool isWatching() const = 0;

signals:
    void screenLocked();
    void aboutToSleep();
};
