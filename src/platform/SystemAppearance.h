#pragma once

#include <QObject>

// Whether the desktop asks for a dark appearance, and its accessibility wishes. Never blocks:
// the backend keeps the last known answers and emits changed() when the desktop reports
// another appearance, accessibilityChanged() when a wish changes.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemAppearance() override = default;

    virtual bool isDark() const = 0;

    // Off wherever the desktop does not say.
    virtual bool reduceMotion() const { return false; }
    virtual bool reduceTransparency() const { return false; }
    virtual bool increasedContrast() const { return false; }

signals:
    void changed();
    void accessibilityChanged();
};
