#pragma once

#include "agents/AIAgentMonitor.h"

// Inert stand-in: watches no agent and never reports work until the agent monitor is built.
class InertAIAgentMonitor : public AIAgentMonitor {
public:
    using AIAgentMonitor::AIAgentMonitor;
    bool started() const override;
    void setStarted(bool started) override;
    void restart() override;
    void teardown() override;
    QList<AgentAccountUsage> menuAccounts() const override;

private:
    bool m_started = false;
};
