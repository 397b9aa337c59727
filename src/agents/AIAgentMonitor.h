#pragma once

#include "agents/AgentUsageSnapshot.h"

#include <QList>
#include <QObject>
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

    // Called with true while at least one agent is working.
    std::function<void(bool working)> onWorkingChanged;

signals:
    void changed();
};
