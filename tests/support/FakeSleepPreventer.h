#pragma once

#include "support/CallLog.h"
#include "system/SleepPreventer.h"

#include <QList>

class FakeClamshellControl : public ClamshellControl {
public:
    CallLog log{QStringLiteral("ClamshellControl")};

    void start() override { log.record(QStringLiteral("start()")); }
    void restoreOnTermination() override { log.record(QStringLiteral("restoreOnTermination()")); }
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
        setIsPreventingSleep(prevent);
    }
    void setIsPreventingSleep(bool preventing) {
        m_preventing = preventing;
        emit changed();
    }

    bool serversRunning() const override { return m_serversRunning; }
    void setServersRunning(bool running) override {
        log.record(QStringLiteral("setServersRunning(%1)").arg(CallLog::flag(running)));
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
        powerUpdates << status;
    }

    ClamshellControl& lid() override { return fakeLid; }

private:
    bool m_preventing = false;
    bool m_serversRunning = false;
    bool m_agentsWorking = false;
};
