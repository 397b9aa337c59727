#pragma once

#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "core/VaneSettings.h"
#include "system/power/BatteryVane.h"

#include <QPointer>
#include <memory>
#include <optional>

class PowerSources;
class SystemSleep;
class SystemFacts;
class UserNotifications;
class SystemMetricsReader;

// The battery and sleep rules and the gauges' figures, on a two-second poll. The power source
// and the sleep announcements come from the platform; the figures are read on the thread pool,
// and only while a view holds them (holdFigures()).
class LiveBatteryVane : public BatteryVane {
    Q_OBJECT
public:
    struct Services {
        PowerSources* power = nullptr;
        SystemSleep* sleep = nullptr;
        SystemFacts* facts = nullptr;
        UserNotifications* notifications = nullptr;
        std::shared_ptr<Clock> clock;
        // Pause between the two counter readings of the first CPU figure (tests pass none).
        std::function<void()> baselinePause;
        static Services system();
    };

    static constexpr qint64 kPollMs = 2000;
    // Ticks between health checks; on mains power with nothing showing the figures the vane
    // sleeps from one health check to the next.
    static constexpr qint64 kHealthCheckEvery = 30;
    static constexpr qint64 kMetricsLimitMs = 10000;

    LiveBatteryVane(const VaneSettings& settings, Services services, QObject* parent = nullptr);
    ~LiveBatteryVane() override;

    BatteryStatus batteryStatus() const override { return m_status; }
    SystemMetrics systemMetrics() const override { return m_metrics; }
    bool hasSystemMetrics() const override { return m_hasMetrics; }
    std::optional<QString> lastKillReason() const { return currentText(m_lastKillReason); }
    qint64 healthCheckTicks() const { return m_ticks; }
    const VaneSettings& settings() const { return m_settings; }

    void setSettings(const VaneSettings& settings) override;
    void refreshNow() override;
    // Ends the poll and the sleep watch.
    void stop();

    // One poll tick; the clock calls it every two seconds while on battery, right after a change
    // of power source or while a view shows the figures, otherwise at each health check.
    void tick();

protected:
    void figuresWantedChanged() override;

private:
    bool metricsEnabled() const;
    void publishStatus(const BatteryStatus& status);
    void publishPlaceholder();
    void startMetricsReading();
    void schedule();
    bool wantsEveryTick() const;
    void tickSoonIfWanted();
    void stopServers(const LocalizedText& reason, const QString& title, const QString& body,
                     std::function<void()> settled);
    void handleWillSleep();
    void notify(const QString& title, const QString& body);

    VaneSettings m_settings;
    Services m_services;
    BatteryStatus m_status;
    // What the rules last saw; a reading published by refreshNow() does not move it, so an edge
    // seen first there still fires at the next tick.
    BatteryStatus m_ruleStatus;
    SystemMetrics m_metrics;
    bool m_hasMetrics = false;
    std::optional<LocalizedText> m_lastKillReason;
    qint64 m_ticks = 0;
    qint64 m_nextHealthCheck = 1;
    std::unique_ptr<Clock::Timer> m_timer;
    qint64 m_timerPeriods = 0;  // ticks the pending timer stands for
    qint64 m_timerStartMs = 0;
    bool m_stopped = false;

    std::shared_ptr<SystemMetricsReader> m_reader;
    quint64 m_metricsGeneration = 0;
    std::optional<QDateTime> m_metricsStarted;
};
