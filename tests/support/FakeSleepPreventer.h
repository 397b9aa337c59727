#pragma once

#include "support/CallLog.h"
#include "system/keepawake/SleepPreventer.h"

#include <QList>

class FakeClamshellControl : public ClamshellControl {
public:
    CallLog log{QStringLiteral("ClamshellControl")};

    void start() override { log.record(QStringLiteral("start()")); }
    void restoreOnTermination() override { log.record(QStringLiteral("restoreOnTermination()")); }
    // Only logged: isEngaged() goes on answering false after this.
    void setEngaged(bool on) override { log.record(QStringLiteral("setEngaged(%1)").arg(CallLog::flag(on))); }
    void refresh() override { log.record(QStringLiteral("refresh()")); }
    void installHelper() override { log.record(QStringLiteral("installHelper()")); }
    void uninstallHelper() override { log.record(QStringLiteral("uninstallHelper()")); }
    void restoreWithAdministrator() override { log.record(QStringLiteral("restoreWithAdministrator()")); }
    HelperStatus helperStatus() const override { return status; }
    bool sleepDisabled() const override { return false; }
    bool isEngaged() const override { return false; }
    bool isBusy() const override { return false; }
    std::optional<QString> lastError() const override { return std::nullopt; }
    bool needsRecovery() const override { return false; }

    // The one answer of this control that a test can change; writing it emits nothing.
    HelperStatus status = HelperStatus::unknown;
};

// setPreventSleep() turns isPreventingSleep() to the value given; setIsPreventingSleep() lets a
// test stand for a condition that keeps the machine awake.
class FakeSleepPreventer : public SleepPreventer {
public:
    CallLog log{QStringLiteral("SleepPreventer")};
    FakeClamshellControl fakeLid;
    QList<BatteryStatus> powerUpdates;

    bool isPreventingSleep() const override { return m_preventing; }
    void setPreventSleep(bool prevent) override {
        log.record(QStringLiteral("setPreventSleep(%1)").arg(CallLog::flag(prevent)));
        // The request is logged here and the state change is left to the test's setter. A direct
        // call of that setter leaves no log line, so the log holds only what the code under test
        // asked for.
        setIsPreventingSleep(prevent);
    }
    void setIsPreventingSleep(bool preventing) {
        m_preventing = preventing;
        // Emitted even when the value stays the same.
        emit changed();
    }

    bool serversRunning() const override { return m_serversRunning; }
    void setServersRunning(bool running) override {
        log.record(QStringLiteral("setServersRunning(%1)").arg(CallLog::flag(running)));
        // Stored without changed() and without touching isPreventingSleep(), so a test sets that
        // state itself.
        m_serversRunning = running;
    }
    bool agentsWorking() const override { return m_agentsWorking; }
    void setAgentsWorking(bool working) override {
        log.record(QStringLiteral("setAgentsWorking(%1)").arg(CallLog::flag(working)));
        m_agentsWorking = working;
    }

    void evaluate() override { log.record(QStringLiteral("evaluate()")); }
    void updatePower(const BatteryStatus& status) override {
        log.record(QStringLiteral("updatePower(%1,%2)")
                       .arg(status.percent)
                       .arg(CallLog::flag(status.isOnBattery)));
        // The log line carries only the charge and the battery flag; the whole status is kept here
        // for tests that check more.
        powerUpdates << status;
    }

    // No timer starts: timerEnd() stays empty and isPreventingSleep() keeps its value.
    void keepAwake(int minutes) override { log.record(QStringLiteral("keepAwake(%1)").arg(minutes)); }
    // Shares the flag with isPreventingSleep(), so a condition played by setIsPreventingSleep()
    // also reads as manual.
    bool isManual() const override { return m_preventing; }
    std::optional<QDateTime> timerEnd() const override { return std::nullopt; }
    QList<KeepAwakeReason> reasons() const override {
        return m_preventing ? QList<KeepAwakeReason>{KeepAwakeReason::manual()} : QList<KeepAwakeReason>{};
    }
    std::optional<QString> assertionProblem() const override { return std::nullopt; }
    const KeepAwakeConfiguration& configuration() const override { return config; }
    void setConfiguration(const KeepAwakeConfiguration& c) override {
        log.record(QStringLiteral("setConfiguration()"));
        // Stored before the signal, so slots read the new choices. configuration() returns a
        // reference to this field, so a caller that kept the reference sees them change too.
        config = c;
        emit changed();
    }
    std::optional<QString> lidBlockReason() const override { return std::nullopt; }
    // The id comes back as the name, so expected texts do not depend on installed applications.
    QString watchedAppName(const QString& desktopId) const override { return desktopId; }

    ClamshellControl& lid() override { return fakeLid; }
    KeepAwakeConfiguration config;

private:
    bool m_preventing = false;
    bool m_serversRunning = false;
    bool m_agentsWorking = false;
};
