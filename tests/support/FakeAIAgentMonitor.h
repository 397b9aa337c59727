/*
 * Answers the monitor's queries from public fields the test fills in, and logs the commands it
 * receives. Writing a field is silent until publish() emits changed(), whereas setConfiguration()
 * emits it by itself when the value differs. Account commands are only logged and leave the
 * scripted lists as they are.
 */
#pragma once

#include "agents/AIAgentMonitor.h"
#include "support/CallLog.h"

// A scripted monitor: the test sets the configuration, snapshot and accounts, then calls publish().
class FakeAIAgentMonitor : public AIAgentMonitor {
public:
    CallLog log{QStringLiteral("AIAgentMonitor")};

    bool started() const override { return m_started; }
    // Updates what started() returns but emits no signal.
    void setStarted(bool started) override {
        log.record(QStringLiteral("setStarted(%1)").arg(CallLog::flag(started)));
        m_started = started;
    }
    void restart() override { log.record(QStringLiteral("restart()")); }
    void teardown() override { log.record(QStringLiteral("teardown()")); }
    // Reads usage.accounts, not the separate `accounts` list behind allAccounts(). With enabled
    // true, showInMenu false and showInSwitcher true, this is empty while switcherAccounts()
    // returns them.
    QList<AgentAccountUsage> menuAccounts() const override {
        return config.enabled && config.showInMenu ? usage.accounts : QList<AgentAccountUsage>{};
    }
    QList<AgentAccountUsage> switcherAccounts() const override {
        return config.enabled && config.showInSwitcher ? usage.accounts : QList<AgentAccountUsage>{};
    }
    const AIAgentConfiguration& configuration() const override { return config; }
    void setConfiguration(const AIAgentConfiguration& configuration) override {
        // Logged before the comparison, so setting an equal configuration still counts as a call
        // though it emits nothing.
        log.record(QStringLiteral("setConfiguration()"));
        if (configuration == config) return;
        config = configuration;
        emit changed();
    }
    const AgentUsageSnapshot& snapshot() const override { return usage; }
    const QSet<AIAgentKind>& installedKinds() const override { return kinds; }
    const QList<AgentAccount>& allAccounts() const override { return accounts; }
    void refreshInstalledKinds() override { log.record(QStringLiteral("refreshInstalledKinds()")); }
    void refreshNow() override { log.record(QStringLiteral("refreshNow()")); }
    void refreshQuotasIfNeeded() override { log.record(QStringLiteral("refreshQuotasIfNeeded()")); }
    void setAccount(const QString& id, bool visible) override {
        log.record(QStringLiteral("setAccount(%1, %2)").arg(id, CallLog::flag(visible)));
    }
    // Nothing is added to `accounts`; a test that wants the new account listed puts it there and
    // calls publish().
    bool addAccount(AIAgentKind kind, const QString& path) override {
        log.record(QStringLiteral("addAccount(%1, %2)").arg(AIAgentKinds::rawValue(kind), path));
        return acceptsAccounts;
    }
    void removeAccount(const AgentAccount& account) override {
        log.record(QStringLiteral("removeAccount(%1)").arg(account.id));
    }
    void previewAnnouncement() override { log.record(QStringLiteral("previewAnnouncement()")); }

    // Stands for the agents starting or stopping work.
    void reportWorking(bool working) {
        // Leaves `usage` alone and does not emit changed(), so a test needing both calls publish()
        // too.
        emit workingChanged(working);
    }
    // Tells the views that the scripted state changed.
    void publish() { emit changed(); }

    AIAgentConfiguration config;
    AgentUsageSnapshot usage;
    QSet<AIAgentKind> kinds;
    QList<AgentAccount> accounts;
    bool acceptsAccounts = true;  // what addAccount() answers

private:
    bool m_started = false;
};
