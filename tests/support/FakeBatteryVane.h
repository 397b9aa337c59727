#pragma once

#include "support/CallLog.h"
#include "system/power/BatteryVane.h"

class FakeBatteryVane : public BatteryVane {
public:
    CallLog log{QStringLiteral("BatteryVane")};

    BatteryStatus batteryStatus() const override { return m_battery; }
    SystemMetrics systemMetrics() const override { return m_metrics; }
    bool hasSystemMetrics() const override { return m_hasMetrics; }

    void setSettings(const VaneSettings&) override { log.record(QStringLiteral("setSettings()")); }
    void refreshNow() override { log.record(QStringLiteral("refreshNow()")); }

    // Stands for a new battery reading.
    void publishBatteryStatus(const BatteryStatus& status) {
        m_battery = status;
        emit batteryStatusChanged(status);
        emit changed();
    }
    // Stands for a metrics reading (real when hasSystemMetrics, else placeholders).
    void publishSystemMetrics(const SystemMetrics& metrics, bool hasSystemMetrics) {
        m_metrics = metrics;
        m_hasMetrics = hasSystemMetrics;
        emit changed();
    }
    // Stands for a battery or sleep rule deciding that every server must stop.
    void triggerKillAll(const QString& reason, std::function<void()> done = {}) {
        if (onTriggerKillAll) onTriggerKillAll(reason, std::move(done));
    }

private:
    BatteryStatus m_battery;
    SystemMetrics m_metrics;
    bool m_hasMetrics = false;
};
