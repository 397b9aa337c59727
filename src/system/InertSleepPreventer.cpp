/*
 * Remembers the servers and agents flags and returns them as last set, but nothing here acts on
 * them: isPreventingSleep() stays false, and the manual switch, evaluate() and updatePower() have
 * no effect.
 */
#include "system/InertSleepPreventer.h"

bool InertSleepPreventer::isPreventingSleep() const { return false; }
void InertSleepPreventer::setPreventSleep(bool prevent) {}
bool InertSleepPreventer::serversRunning() const { return m_serversRunning; }
void InertSleepPreventer::setServersRunning(bool running) { m_serversRunning = running; }
bool InertSleepPreventer::agentsWorking() const { return m_agentsWorking; }
void InertSleepPreventer::setAgentsWorking(bool working) { m_agentsWorking = working; }
void InertSleepPreventer::evaluate() {}
void InertSleepPreventer::updatePower(const BatteryStatus& status) {}
ClamshellControl& InertSleepPreventer::lid() { return m_lid; }
