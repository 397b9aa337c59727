#pragma once

#include "servers/ProcessManager.h"
#include "support/FakeProcessRunner.h"

#include <QStringList>
#include <memory>
#include <mutex>

// Stands in for the login shell: a launch adds a process to the fake table (working in the
// project folder, listening on the ports chosen for the next launch) and hands back an owned
// server whose exit the test records, or that a stop's signal ends.
class FakeProjectLauncher {
public:
    explicit FakeProjectLauncher(std::shared_ptr<FakeProcessRunner> table) : m_table(std::move(table)) {
        m_table->afterSignal = [this](qint32 pid, int signal) {
            if (!m_table->exists(pid)) finish(pid, std::nullopt, signal);
        };
    }

    ProcessManager::Launcher launcher() {
        return [this](const ServerControl& control, const Project& project, const QString& command) {
            return launch(control, project, command);
        };
    }

    ProjectCommandLauncher::Result launch(const ServerControl& control, const Project& project,
                                          const QString& command) {
        std::lock_guard lock(m_mutex);
        commands << command;
        if (!failure.isEmpty()) return {nullptr, failure, {}, failureKind};
        const qint32 pid = nextPid++;
        m_table->add(fakeProcess(pid, 1, "/bin/zsh -l -c " + command, ports, project.path));
        if (exitAtOnce) m_table->remove(pid);
        auto server = std::make_shared<OwnedServer>(pid, std::make_shared<ServerOutputTail>(),
                                                    control.identity(pid), nullptr,
                                                    std::make_shared<ProjectCommandLifecycle>());
        server->tail()->append(output);
        server->tail()->markEnded();
        server->lifecycle()->recordStart();
        servers << server;
        if (exitAtOnce) server->lifecycle()->finish(*exitAtOnce, std::nullopt);
        return {server, {}, note};
    }

    // The launched process ends by itself; `folderRefused`: the launch script could not enter the folder.
    void exit(qint32 pid, int status, bool folderRefused = false) {
        m_table->remove(pid);
        finish(pid, status, std::nullopt, folderRefused);
    }

    QStringList commands;
    QList<std::shared_ptr<OwnedServer>> servers;
    QString failure;                // the next launches fail with this text
    ProjectCommandLauncher::Failure failureKind = ProjectCommandLauncher::Failure::spawn;  // and of this kind
    QList<int> ports;               // where the next launched process listens
    QByteArray output;              // what it printed
    std::optional<int> exitAtOnce;  // it ends before the start's check
    QString note;                   // why the next launches got the basic PATH
    qint32 nextPid = 700;

private:
    void finish(qint32 pid, std::optional<qint32> code, std::optional<qint32> signal, bool folderRefused = false) {
        std::shared_ptr<OwnedServer> found;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& s : servers)
                if (s->pid() == pid) found = s;
        }
        if (found) found->lifecycle()->finish(code, signal, folderRefused);
    }

    std::shared_ptr<FakeProcessRunner> m_table;
    std::recursive_mutex m_mutex;
};
