#pragma once

#include "system/power/SystemAlertType.h"

#include <QObject>

struct VaneSettings;

// Notifies about long uptime with swap, battery drain, low disk space and heat. Process-wide.
class SystemHealthNotifier : public QObject {
    Q_OBJECT
public:
    explicit SystemHealthNotifier(QObject* parent = nullptr) : QObject(parent) {}

    // Runs the checks the settings enable, each kind with its own cooldown.
    virtual void evaluateSystemHealth(const VaneSettings& settings, bool isOnBattery,
                                      bool isPolish) = 0;
    // Delivers one sample alert of the kind at once, ignoring switches and cooldowns.
    virtual void sendTestNotification(SystemAlertType type, bool isPolish) = 0;
};
