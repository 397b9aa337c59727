#pragma once

#include <QObject>

// Keyboard-cleaning mode: screens blacked out, hot keys suspended, key presses swallowed.
class KeyboardCleanManager : public QObject {
    Q_OBJECT
public:
    explicit KeyboardCleanManager(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool isCleaningModeActive() const = 0;
    virtual void startCleaningMode() = 0;
    // Leaves the mode and restores windows, hot keys and presentation.
    virtual void endCleaningMode() = 0;

signals:
    void changed();
};
