#pragma once

#include "core/BatteryStatus.h"
#include "core/SystemMetrics.h"

#include <QObject>
#include <QString>
#include <functional>

struct VaneSettings;

// Battery and sleep rules that stop the development servers, and the system gauges' readings.
class BatteryVane : public QObject {
    Q_OBJECT
public:
    explicit BatteryVane(QObject* parent = nullptr) : QObject(parent) {}

    virtual BatteryStatus batteryStatus() const = 0;
    virtual SystemMetrics systemMetrics() const = 0;
    // True when systemMetrics() holds real readings rather than the placeholder figures.
    virtual bool hasSystemMetrics() const = 0;

    // Applies new settings; the metrics readings restart when a metrics switch changed.
    virtual void setSettings(const VaneSettings& settings) = 0;
    // Re-reads the battery and, when the metrics switches are on, the system metrics.
    virtual void refreshNow() = 0;

    // Called with a localised reason when the power rules decide every server must stop.
    std::function<void(const QString& reason)> onTriggerKillAll;

signals:
    void changed();
    // Each new battery reading, after batteryStatus() has it.
    void batteryStatusChanged(const BatteryStatus& status);
};
