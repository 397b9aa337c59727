#pragma once

#include <QObject>
#include <QString>
#include <functional>

// What a power assertion holds off: idle sleep of the machine, the display's blanking, or (lid
// mode) the sleep the lid switch would start together with every other sleep.
enum class AssertionKind { idleSleep, display, lidSwitch };

// Locks that keep the machine, its display or a closed lid from sleeping. Each kind is held at
// most once; a lock dies with the process, so a crash never leaves one behind. Main thread;
// nothing here blocks: requests are answered later through the signals.
class PowerAssertions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PowerAssertions() override = default;

    // Asks for the lock under the program's name `who` with the text `why`. A kind already held
    // or asked for is left as it is.
    virtual void acquire(AssertionKind kind, const QString& who, const QString& why) = 0;
    // Lets the lock go; a request still on its way is dropped when its answer arrives.
    virtual void release(AssertionKind kind) = 0;
    virtual bool isHeld(AssertionKind kind) const = 0;
    virtual bool isPending(AssertionKind kind) const = 0;
    // Whether this session may take the kind without anyone being asked for a password, and the
    // service that grants it is there. Answers once, on the main thread.
    virtual void checkAllowed(AssertionKind kind, std::function<void(bool allowed)> done) = 0;

signals:
    void acquired(AssertionKind kind);
    // The service said no (or was not there); nothing is held. `detail` is the service's own text.
    void refused(AssertionKind kind, const QString& detail);
    // A held lock went away without release(), e.g. its service restarted.
    void lost(AssertionKind kind);
};
