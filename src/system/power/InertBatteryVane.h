#pragma once

#include "system/power/BatteryVane.h"

// Inert stand-in: reads nothing, publishes the default battery and placeholder metrics and
// never stops servers until the battery rules are built.
class InertBatteryVane : public BatteryVane {
public:
    using BatteryVane::BatteryVane;
    BatteryStatus batteryStatus() const override;
    SystemMetrics systemMetrics() const override;
    bool hasSystemMetrics() const override;
    void setSettings(const VaneSettings& settings) override;
    void refreshNow() override;
};
