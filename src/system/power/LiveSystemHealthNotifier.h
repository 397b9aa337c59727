#pragma once

#include "core/Clock.h"
#include "system/power/SystemHealthNotifier.h"
#include "system/power/SystemHealthRules.h"

#include <QDateTime>
#include <QHash>
#include <memory>
#include <optional>

class Defaults;
class RunningApplications;
class SystemFacts;
class UserNotifications;

// The health checks on real readings: the figures are read on the thread pool, the rules run
// on the main thread, and an alert counts as sent (cooldown, last alert) only once the
// notification service has accepted it.
class LiveSystemHealthNotifier : public SystemHealthNotifier {
    Q_OBJECT
public:
    struct Services {
        UserNotifications* notifications = nullptr;
        Defaults* defaults = nullptr;
        SystemFacts* facts = nullptr;
        RunningApplications* applications = nullptr;
        std::shared_ptr<Clock> clock;
        // Pause between the two process listings of the energy check.
        std::function<void()> processPause;
        static Services system();
    };

    static constexpr const char* kUptimeCooldownKey = "tolvane_cooldown_uptime_alert";
    static constexpr const char* kDiskCooldownKey = "tolvane_cooldown_disk_alert";
    static constexpr const char* kThermalCooldownKey = "tolvane_cooldown_thermal_alert";
    static constexpr qint64 kReadingLimitMs = 15000;

    explicit LiveSystemHealthNotifier(Services services, QObject* parent = nullptr);

    void evaluateSystemHealth(const VaneSettings& settings, bool isOnBattery, bool isPolish) override;
    void sendTestNotification(SystemAlertType type, bool isPolish) override;

    std::optional<QString> lastAlertSent() const { return m_lastAlertSent; }
    std::optional<QDateTime> lastAlertDate() const { return m_lastAlertDate; }
    const SystemHealthRules& rules() const { return m_rules; }

private:
    struct Pending {
        HealthAlert alert;
        bool isTest = false;
    };
    static HealthReadings read(const Services& services, bool withProcesses);
    std::optional<QDateTime> lastSent(SystemAlertType type) const;
    void deliver(const HealthAlert& alert, bool isTest);
    void onDeliveryFinished(const QString& identifier, bool accepted);

    Services m_services;
    SystemHealthRules m_rules;
    std::optional<QString> m_lastAlertSent;
    std::optional<QDateTime> m_lastAlertDate;
    QHash<QString, Pending> m_pending;
    std::optional<QDateTime> m_checkStarted;
    quint64 m_checkGeneration = 0;
};
