#pragma once

#include "ssh/LiveSSHManager.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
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

// Reads the file at `path` (in ~/.ssh, whose folder above is the home "~" stands for in its
// Include lines) and the files it includes, as ssh does. `check`, when given, asks ssh whether it
// refuses the file (once per change of its bytes or those of the files it includes), on a thread
// of its own while `meanwhile` is given the servers and remarks without the refusal.
ConfigServers readConfigServers(const QString& path, const std::shared_ptr<SSHConfigCheckCache>& check,
                                const std::function<void(const ConfigServers&)>& meanwhile = {});

// What the file gives its aliases; nothing when it was not read whole.
SSHConfigHosts hostsOf(const ConfigServers& read);
