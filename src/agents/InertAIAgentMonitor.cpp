/*
 * Keeps the started flag and the configuration it is given and returns empty account lists;
 * changed() goes out only when a configuration differs from the one held.
 */
#include "agents/InertAIAgentMonitor.h"

bool InertAIAgentMonitor::started() const { return m_started; }
void InertAIAgentMonitor::setStarted(bool started) { m_started = started; }
void InertAIAgentMonitor::restart() {}
void InertAIAgentMonitor::teardown() {}
QList<AgentAccountUsage> InertAIAgentMonitor::menuAccounts() const { return {}; }
QList<AgentAccountUsage> InertAIAgentMonitor::switcherAccounts() const { return {}; }
void InertAIAgentMonitor::setConfiguration(const AIAgentConfiguration& configuration) {
    if (configuration == m_configuration) return;
    m_configuration = configuration;
    emit changed();
}
