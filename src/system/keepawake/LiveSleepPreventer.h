#pragma once

#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "platform/PowerAssertions.h"
#include "platform/SystemFacts.h"
#include "system/keepawake/LiveClamshellControl.h"
#include "system/keepawake/SleepPreventer.h"

#include <functional>
#include <memory>

class Defaults;
class PowerAssertions;

// One running application as the desktop knows it.
struct RunningDesktopApp {
    QString desktopId;  // without ".desktop"; empty when unknown
    QString name;       // localised name; may be empty
    bool operator==(const RunningDesktopApp&) const = default;
};

// The keep-awake controller: combines the manual switch and its timer, the chosen conditions
// and the grace period after them into reasons, and holds the idle-sleep lock (and the display
// lock) while any reason holds. Main thread.
class LiveSleepPreventer : public SleepPreventer {
    Q_OBJECT
public:
    struct Services {
        PowerAssertions* assertions = nullptr;
        Defaults* defaults = nullptr;
        std::shared_ptr<Clock> clock;
        // Slow reads, run off the main thread (inline when `readInline`).
        std::function<QList<RunningDesktopApp>()> runningApps;
        std::function<ThermalState()> thermal;
        // The desktop entry's name of an id; empty when no entry has it.
        std::function<QString(const QString&)> entryName;
        // Something that tells of a new or closed window; the running applications are read again.
        QObject* windowEvents = nullptr;
        const char* windowEventsSignal = nullptr;
        bool readInline = false;
        static Services system();
    };

    static constexpr qint64 kRefreshMs = 2000;

    explicit LiveSleepPreventer(Services services, QObject* parent = nullptr);
    ~LiveSleepPreventer() override;

    bool isPreventingSleep() const override { return m_isPreventingSleep; }
    void setPreventSleep(bool prevent) override;
    void keepAwake(int minutes) override;
    bool serversRunning() const override { return m_serversRunning; }
    void setServersRunning(bool running) override { m_serversRunning = running; }
    bool agentsWorking() const override { return m_agentsWorking; }
    void setAgentsWorking(bool working) override { m_agentsWorking = working; }
    void evaluate() override;
    void updatePower(const BatteryStatus& status) override;
    bool isManual() const override { return m_isManual; }
    std::optional<QDateTime> timerEnd() const override { return m_timerEnd; }
    QList<KeepAwakeReason> reasons() const override { return m_reasons; }
    std::optional<QString> assertionProblem() const override { return currentText(m_assertionProblem); }
    const KeepAwakeConfiguration& configuration() const override { return m_configuration; }
    void setConfiguration(const KeepAwakeConfiguration& configuration) override;
    std::optional<QString> lidBlockReason() const override;
    QString watchedAppName(const QString& desktopId) const override;
    ClamshellControl& lid() override { return m_lid; }

    const QStringList& runningWatchedApps() const { return m_runningWatchedApps; }
    // The running applications that were read, to the watched list; evaluates on a change.
    void applyRunningApps(const QList<RunningDesktopApp>& apps);

public slots:
    // Reads the running applications (and the heat) now instead of at the next tick.
    void refreshWatchedApps();

private:
    QList<KeepAwakeReason> conditionReasons() const;
    void apply(const QList<KeepAwakeReason>& reasons);
    void setAssertion(AssertionKind kind, bool enabled);
    void scheduleOneShot(const std::optional<QDateTime>& date);
    void updateAppObservation();
    bool needsRefreshTick() const;
    void armRefreshTick();
    void setThermal(ThermalState state);
    void publishHeld();

    Services m_services;
    LiveClamshellControl m_lid;
    KeepAwakeConfiguration m_configuration;
    bool m_isPreventingSleep = false;
    bool m_isManual = false;
    std::optional<QDateTime> m_timerEnd;
    QList<KeepAwakeReason> m_reasons;
    std::optional<LocalizedText> m_assertionProblem;
    bool m_suppressed = false;
    bool m_conditionsWereActive = false;
    std::optional<QDateTime> m_lastConditionEnd;
    bool m_serversRunning = false;
    bool m_agentsWorking = false;
    bool m_onPower = false;
    bool m_onBattery = false;
    qint64 m_batteryPercent = 100;
    QStringList m_runningWatchedApps;
    ThermalState m_thermal = ThermalState::nominal;
    std::unique_ptr<Clock::Timer> m_oneShot;
    std::unique_ptr<Clock::Timer> m_refreshTick;
    quint64 m_readGeneration = 0;
    QMetaObject::Connection m_windowEvents;
};
