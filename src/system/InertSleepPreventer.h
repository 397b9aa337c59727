/*
 * Declares a keep-awake object that stores the two condition flags and carries its own lid
 * control, so callers can use the whole interface while the machine's sleep is left alone.
 */
#pragma once

#include "system/InertClamshellControl.h"
#include "system/SleepPreventer.h"

// Inert stand-in: keeps its inputs but keeps nothing awake until keep-awake is built.
class InertSleepPreventer : public SleepPreventer {
public:
    using SleepPreventer::SleepPreventer;
    bool isPreventingSleep() const override;
    void setPreventSleep(bool prevent) override;
    bool serversRunning() const override;
    void setServersRunning(bool running) override;
    bool agentsWorking() const override;
    void setAgentsWorking(bool working) override;
    void evaluate() override;
    void updatePower(const BatteryStatus& status) override;
    ClamshellControl& lid() override;

private:
    bool m_serversRunning = false;
    bool m_agentsWorking = false;
    // Held by value: the reference from lid() is valid only while this object lives.
    InertClamshellControl m_lid;
};
