/*
 * Answers the AIAgentMonitor interface without a thread, timer or file access. The setters store
 * the flag and the configuration, the getters hand back members, and the refresh and account calls
 * do nothing.
 */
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
    QList<AgentAccountUsage> switcherAccounts() const override;
    const AIAgentConfiguration& configuration() const override { return m_configuration; }
    void setConfiguration(const AIAgentConfiguration& configuration) override;
    const AgentUsageSnapshot& snapshot() const override { return m_snapshot; }
    const QSet<AIAgentKind>& installedKinds() const override { return m_kinds; }
    const QList<AgentAccount>& allAccounts() const override { return m_accounts; }
    void refreshInstalledKinds() override {}
    void refreshNow() override {}
    void refreshQuotasIfNeeded() override {}
    void setAccount(const QString&, bool) override {}
    // False tells the caller that no folder was taken, whatever the kind or path.
    bool addAccount(AIAgentKind, const QString&) override { return false; }
    void removeAccount(const AgentAccount&) override {}
    void previewAnnouncement() override {}

private:
    bool m_started = false;
    AIAgentConfiguration m_configuration;
    // Nothing writes these last three members, so the getters can return references to them that
    // stay valid and empty for the object's life.
    AgentUsageSnapshot m_snapshot;
    QSet<AIAgentKind> m_kinds;
    QList<AgentAccount> m_accounts;
};
