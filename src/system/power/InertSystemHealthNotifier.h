#pragma once

#include "system/power/SystemHealthNotifier.h"

// Inert stand-in: checks nothing and sends no alert until system-health alerts are built.
class InertSystemHealthNotifier : public SystemHealthNotifier {
public:
    using SystemHealthNotifier::SystemHealthNotifier;
    void evaluateSystemHealth(const VaneSettings& settings, bool isOnBattery,
                              bool isPolish) override;
    void sendTestNotification(SystemAlertType type, bool isPolish) override;
};
