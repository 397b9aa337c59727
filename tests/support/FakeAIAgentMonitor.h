#pragma once

#include "agents/AIAgentMonitor.h"
#include "support/CallLog.h"

class FakeAIAgentMonitor : public AIAgentMonitor {
public:
    CallLog log{QStringLiteral("AIAgentMonitor")};

    bool started() const override { return m_started; }
    void setStarted(bool started) override {
        log.record(QStringLiteral("setStarted(%1)").arg(CallLog::flag(started)));
        m_started = started;
    }
    void restart() override { log.record(QStringLiteral("restart()")); }
    void teardown() override { log.record(QStringLiteral("teardown()")); }
    QList<AgentAccountUsage> menuAccounts() const override { return accounts; }

    QList<AgentAccountUsage> accounts;  // what menuAccounts() hands out

    // Stands for the agents starting or stopping work.
    void reportWorking(bool working) {
        if (onWorkingChanged) onWorkingChanged(working);
    }

private:
    bool m_started = false;
};
