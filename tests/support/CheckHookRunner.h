#pragma once

#include "platform/ProcessRunner.h"

#include <functional>
#include <memory>

// The machine's tools, with a hook run on the calling thread before each ssh -G check: the user
// saving the file meanwhile, or a check that waits (as a slow Match exec line makes ssh wait).
class CheckHookRunner : public ProcessRunner {
public:
    ProcessRun run(const QString& program, const QStringList& args, int timeoutMs) override {
        if (args.value(0) == "-G" && beforeCheck) beforeCheck();
        return real->run(program, args, timeoutMs);
    }
    int sendSignal(qint32 pid, int signal) override { return real->sendSignal(pid, signal); }
    std::optional<QByteArray> readFile(const QString& path) override { return real->readFile(path); }
    std::optional<QString> readLink(const QString& path) override { return real->readLink(path); }
    quint32 userId() const override { return real->userId(); }
    qint32 ownPid() const override { return real->ownPid(); }
    void sleepMs(int ms) override { real->sleepMs(ms); }

    std::shared_ptr<ProcessRunner> real = ProcessRunner::system();
    // Set while no check runs.
    std::function<void()> beforeCheck;
};
