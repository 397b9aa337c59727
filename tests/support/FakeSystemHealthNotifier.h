/*
 * Sends no notification and weighs no limits: both calls only leave a log line, and the settings
 * given to evaluateSystemHealth() are not part of it.
 */
#pragma once

#include "support/CallLog.h"
#include "system/power/SystemHealthNotifier.h"

class FakeSystemHealthNotifier : public SystemHealthNotifier {
public:
    CallLog log{QStringLiteral("SystemHealthNotifier")};

    void evaluateSystemHealth(const VaneSettings&, bool isOnBattery, bool isPolish) override {
        log.record(QStringLiteral("evaluateSystemHealth(%1,%2)")
                       .arg(CallLog::flag(isOnBattery), CallLog::flag(isPolish)));
    }
    void sendTestNotification(SystemAlertType type, bool isPolish) override {
        log.record(QStringLiteral("sendTestNotification(%1,%2)")
                       .arg(systemAlertTypeRawValue(type), CallLog::flag(isPolish)));
    }
};
