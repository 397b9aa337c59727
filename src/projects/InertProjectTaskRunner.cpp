/*
 * Answers the task runner interface as if nothing ever ran: starts are refused without a notice,
 * and queries come back empty or false.
 */
#include "projects/InertProjectTaskRunner.h"

const QList<ProjectTaskRun>& InertProjectTaskRunner::runs() const { return m_runs; }
std::optional<QString> InertProjectTaskRunner::notice() const { return std::nullopt; }
bool InertProjectTaskRunner::start(const Project&, ProjectTaskKind) { return false; }
void InertProjectTaskRunner::cancel(const QUuid&) {}
bool InertProjectTaskRunner::isBusy(const QUuid&) const { return false; }
bool InertProjectTaskRunner::hasActiveTasks() const { return false; }
QString InertProjectTaskRunner::logSnapshot(const QUuid&) const { return {}; }
// With no task to wait for, success is reported before this call returns.
void InertProjectTaskRunner::shutdown(std::function<void(bool)> done) {
    if (done) done(true);
}
void InertProjectTaskRunner::stopAllNow() {}
