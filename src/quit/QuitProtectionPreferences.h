#pragma once

#include <QObject>
#include <functional>

// The quit protection's stored choices. Process-wide.
class QuitProtectionPreferences : public QObject {
    Q_OBJECT
public:
    explicit QuitProtectionPreferences(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool enabled() const = 0;
    // Stores the value under "QuitProtection.enabled" and calls onConfigChanged.
    virtual void setEnabled(bool enabled) = 0;

    // Lets the protection synchronise after a change.
    std::function<void()> onConfigChanged;

signals:
    void changed();
};
