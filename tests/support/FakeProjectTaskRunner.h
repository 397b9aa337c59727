/*
 * Runs no task: start(), cancel() and stopAllNow() only leave a log line, and what callers read
 * back comes from public fields the test fills in. Busy projects are kept in a set apart from the
 * listed runs, and hasActiveTasks() looks at both. Writing to the fields emits nothing, so
 * publish() has to follow such a change, while setBusy() emits by itself. A shutdown is answered
 * through one stored callback, inside shutdown() or later.
 */
#pragma once

#include "core/Project.h"
#include "projects/ProjectTaskRunner.h"
#include "support/CallLog.h"

#include <QSet>

// Records starts, cancels and shutdowns; the test sets runs, busy projects and the shutdown's
// answer (held until finishShutdown() when `holdShutdown` is set).
class FakeProjectTaskRunner : public ProjectTaskRunner {
public:
    CallLog log{QStringLiteral("ProjectTaskRunner")};
    QList<ProjectTaskRun> fakeRuns;
    std::optional<QString> fakeNotice;
    bool startResult = true;
    bool shutdownResult = true;
    bool holdShutdown = false;

    const QList<ProjectTaskRun>& runs() const override { return fakeRuns; }
    std::optional<QString> notice() const override { return fakeNotice; }
    bool start(const Project& project, ProjectTaskKind kind) override {
        log.record(QStringLiteral("start(%1, %2)").arg(project.name, ProjectTaskKinds::rawValue(kind)));
        return startResult;
    }
    void cancel(const QUuid& runID) override { log.record(QStringLiteral("cancel(%1)").arg(runID.toString())); }
    bool isBusy(const QUuid& projectID) const override { return m_busy.contains(projectID); }
    bool hasActiveTasks() const override {
        // A busy project counts as active even when no run is listed for it.
        if (!m_busy.isEmpty()) return true;
        return std::any_of(fakeRuns.begin(), fakeRuns.end(),
                           [](const ProjectTaskRun& r) { return ProjectTaskPhases::isActive(r.phase); });
    }
    QString logSnapshot(const QUuid& runID) const override {
        for (const ProjectTaskRun& r : fakeRuns)
            if (r.id == runID) return r.log;
        // An unknown id reads the same as a run with an empty log.
        return {};
    }
    void shutdown(std::function<void(bool)> done) override {
        log.record(QStringLiteral("shutdown()"));
        // Stored before the hold is looked at, so the immediate and the held answer both go
        // through finishShutdown().
        m_pendingShutdown = std::move(done);
        if (!holdShutdown) finishShutdown(shutdownResult);
    }
    void stopAllNow() override { log.record(QStringLiteral("stopAllNow()")); }
    // Answers a held shutdown.
    void finishShutdown(bool result) {
        // The member is emptied before the call, so a second finishShutdown() does nothing, and a
        // callback that asks for another shutdown does not get its new callback wiped.
        auto done = std::exchange(m_pendingShutdown, nullptr);
        if (done) done(result);
    }
    // Stands for a build, test or lint run of the project starting or ending.
    void setBusy(const QUuid& projectID, bool busy) {
        if (busy)
            m_busy.insert(projectID);
        else
            m_busy.remove(projectID);
        emit changed();
    }
    void publish() { emit changed(); }

private:
    QSet<QUuid> m_busy;
    std::function<void(bool)> m_pendingShutdown;
};
