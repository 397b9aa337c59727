/*
 * Declares a task runner that overrides the whole run, cancel and shutdown interface without
 * launching a process.
 */
#pragma once

#include "projects/ProjectTaskRunner.h"

// Inert stand-in: runs no project tasks.
class InertProjectTaskRunner : public ProjectTaskRunner {
public:
    using ProjectTaskRunner::ProjectTaskRunner;
    const QList<ProjectTaskRun>& runs() const override;
    std::optional<QString> notice() const override;
    bool start(const Project& project, ProjectTaskKind kind) override;
    void cancel(const QUuid& runID) override;
    bool isBusy(const QUuid& projectID) const override;
    bool hasActiveTasks() const override;
    QString logSnapshot(const QUuid& runID) const override;
    void shutdown(std::function<void(bool)> done) override;
    void stopAllNow() override;

private:
    // Stays empty, but runs() returns a reference and so needs a list that outlives the call.
    QList<ProjectTaskRun> m_runs;
};
