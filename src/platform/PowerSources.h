#pragma once

#include "platform/BatteryStatus.h"

#include <QObject>

// The machine's power source: mains or battery, the charge and low-power mode. status() is the
// latest reading the backend holds and never blocks; the backend keeps it fresh by itself.
// A machine without a battery reads as on mains power at 100 %.
class PowerSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PowerSources() override = default;

    virtual BatteryStatus status() const = 0;

signals:
    // status() holds a new value.
    void changed();
};
