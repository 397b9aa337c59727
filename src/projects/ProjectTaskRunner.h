#pragma once

#include "projects/ProjectTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

struct Project;

// Runs a project's build, test and lint commands. Process-wide; the hub forwards its changes.
// Main thread only; the runs live in memory for the life of the process.
class ProjectTaskRunner : public QObject {
    Q_OBJECT
public:
    explicit ProjectTaskRunner(QObject* parent = nullptr) : QObject(parent) {}

    // Every active run and the most recent finished ones, newest first.
    virtual const QList<ProjectTaskRun>& runs() const = 0;
    // The last refusal or shutdown message; cleared by an accepted start.
    virtual std::optional<QString> notice() const = 0;

    // Starts the project's command of that kind; false when refused (notice() says why).
    virtual bool start(const Project& project, ProjectTaskKind kind) = 0;
    // Asks an active run to stop; the run's phase and note show the effect.
    virtual void cancel(const QUuid& runID) = 0;
    // True while a run of the project is launching, running or being cancelled.
    virtual bool isBusy(const QUuid& projectID) const = 0;
    virtual bool hasActiveTasks() const = 0;
    // The live output of a running run, else its stored log, else empty.
    virtual QString logSnapshot(const QUuid& runID) const = 0;
    // Refuses new starts, cancels every run and waits for them (at most 3 s); a run whose launch
    // has started no process yet is over at once and starts none. `done` runs on the main thread
    // with true when no run is active any more.
    virtual void shutdown(std::function<void(bool)> done) = 0;
    // Stops every active run's processes at once and returns when they are gone (what outlives
    // SIGTERM gets SIGKILL within a second), without the event loop: for an end that leaves none
    // (the display lost, and the toolkit calling exit()). Launches that have started no process
    // give up, the environment reads they wait for ended; nothing is reported.
    virtual void stopAllNow() = 0;

signals:
    void changed();
};
