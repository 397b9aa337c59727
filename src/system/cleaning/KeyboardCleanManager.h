#pragma once

#include <QObject>
#include <QString>

// Keyboard-cleaning mode: screens blacked out, hot keys suspended, key presses swallowed.
class KeyboardCleanManager : public QObject {
    Q_OBJECT
public:
    explicit KeyboardCleanManager(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool isCleaningModeActive() const = 0;
    // Progress of the hold-to-unlock gesture, 0 to 1.
    virtual double unlockProgress() const = 0;
    // Why the mode last ended against the user's wish (the keyboard could not be locked); empty
    // otherwise. In the interface language of the moment it happened.
    virtual QString lastError() const = 0;
    virtual void startCleaningMode() = 0;
    // Leaves the mode and restores windows, hot keys and presentation.
    virtual void endCleaningMode() = 0;
    // The overlay's unlock control was pressed / let go.
    virtual void startHoldProgress() = 0;
    virtual void cancelHoldProgress() = 0;

signals:
    void changed();
};
