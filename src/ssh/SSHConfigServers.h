#pragma once

#include "platform/ProcessRunner.h"
#include "ssh/LiveSSHManager.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>

// Room for configs of tens of thousands of hosts (20,000 take about 4 MiB); the files its Include
// lines name share as much again.
inline constexpr qint64 kMaxConfigSize = 16 * 1024 * 1024;

// The servers of ~/.ssh/config and why it was left unread or read in part.
struct ConfigServers {
    QList<SSHServer> servers;
    // Worded when shown, so a change of language reaches it.
    std::optional<LiveSSHManager::ConfigProblem> problem;
    LiveSSHManager::ConfigRemarks remarks;
    QSet<QUuid> withoutUser;  // the hosts no User line names
    bool matchesHostOrUser = false;  // a Match block asks for the host name or the user
};

// Ends a reading of the file from another thread: the reader stops at its next line, file or
// host, and no wait for ssh's verdict outlasts it (ssh is left to end on its own).
class ConfigReadCancel {
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    const std::atomic<bool>* flag() const { return &m_cancelled; }
    // Waits until `ready` holds (checked under the lock, which the setter of its state takes) or
    // the reading is cancelled; false when cancelled.
    bool waitFor(const std::function<bool()>& ready);
    std::mutex& lock() { return m_lock; }
    void wake() { m_woken.notify_all(); }
    // Stopped with the reading: ssh asked for its verdict is ended, not left behind waiting on
    // an included fifo when the program quits.
    const std::shared_ptr<ProcessStop>& processes() const { return m_processes; }

private:
    std::shared_ptr<ProcessStop> m_processes = std::make_shared<ProcessStop>();
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;
    std::condition_variable m_woken;
};

// Reads the file at `path` (in ~/.ssh, whose folder above is the home "~" stands for in its
// Include lines) and the files it includes, as ssh does. `check`, when given, asks ssh whether it
// refuses the file (once per change of its bytes or those of the files it includes), on a thread
// of its own while the reader takes the servers out, and the servers and remarks come once ssh
// has answered (a file ssh gives up on gives none). `cancel`, when given, ends the reading early;
// what it gives then is nothing to use.
ConfigServers readConfigServers(const QString& path, const std::shared_ptr<SSHConfigCheckCache>& check,
                                const std::shared_ptr<ConfigReadCancel>& cancel = {});

// What the file gives its aliases; also when the reading stopped at a budget (the aliases it
// listed are opened through as ssh reads the rest); nothing when the file was left unread.
SSHConfigHosts hostsOf(const ConfigServers& read);
