#pragma once

#include "platform/PowerSources.h"

// A power source the test sets; set() reports the change like a backend would.
class FakePowerSources : public PowerSources {
    Q_OBJECT
public:
    using PowerSources::PowerSources;
    BatteryStatus status() const override { return current; }
    void set(const BatteryStatus& status, bool announce = true) {
        current = status;
        if (announce) emit changed();
    }
    BatteryStatus current;
};
