#pragma once

#include <QObject>

// Guards against quitting an application by accident with the quit shortcut. Process-wide.
class QuitProtectionManager : public QObject {
    Q_OBJECT
public:
    explicit QuitProtectionManager(QObject* parent = nullptr) : QObject(parent) {}

    // Starts the protection when it is enabled and may run, stops it when it should not run.
    virtual void syncState() = 0;
    // Cancels a pending confirmation and removes the key grab; safe when not running.
    virtual void stop() = 0;
    // Whether the quit shortcut is being taken over now.
    virtual bool isRunning() const = 0;

signals:
    void changed();
};
