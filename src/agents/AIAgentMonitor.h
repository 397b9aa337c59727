#pragma once

#include "agents/AIAgentConfiguration.h"
#include "agents/AgentAccount.h"
#include "agents/AgentUsageSnapshot.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <functional>

// Watches the AI coding agents' logs and usage. Process-wide.
class AIAgentMonitor : public QObject {
    Q_OBJECT
public:
    explicit AIAgentMonitor(QObject* parent = nullptr) : QObject(parent) {}

    // False until the hub starts the monitor; restart() only watches again while it is true.
    virtual bool started() const = 0;
    virtual void setStarted(bool started) = 0;

    // Tears down, refreshes the installed agent kinds and watches again when started and enabled.
    virtual void restart() = 0;
    // Drops pending results and stops the file watcher and timers; safe when nothing runs.
    virtual void teardown() = 0;

    // The accounts the drop-down panel shows: empty unless enabled and shown in the menu.
    virtual QList<AgentAccountUsage> menuAccounts() const = 0;
    // The same for the window switcher's card: empty unless enabled and shown in the switcher.
    virtual QList<AgentAccountUsage> switcherAccounts() const = 0;

    // What the usage views and the settings page read and change.
    virtual const AIAgentConfiguration& configuration() const = 0;
    // Stores a changed configuration; restarts when what is watched changed. An equal one does nothing.
    virtual void setConfiguration(const AIAgentConfiguration& configuration) = 0;
    virtual const AgentUsageSnapshot& snapshot() const = 0;
    // The kinds of the accounts found on this machine.
    virtual const QSet<AIAgentKind>& installedKinds() const = 0;
    // Every discovered account, hidden ones included, in discovery order.
    virtual const QList<AgentAccount>& allAccounts() const = 0;

    virtual void refreshInstalledKinds() = 0;
    // Fresh limits now; results arrive later through changed().
    virtual void refreshNow() = 0;
    // The same, throttled by the monitor's own rules.
    virtual void refreshQuotasIfNeeded() = 0;
    virtual void setAccount(const QString& id, bool visible) = 0;
    // False, changing nothing, when the folder does not look like an account of that kind.
    virtual bool addAccount(AIAgentKind kind, const QString& path) = 0;
    virtual void removeAccount(const AgentAccount& account) = 0;
    // The sample finished-turn banner (and sound when on); never a notification.
    virtual void previewAnnouncement() = 0;


signals:
    void changed();
    // Sent with true while at least one agent is working.
    void workingChanged(bool working);
};
