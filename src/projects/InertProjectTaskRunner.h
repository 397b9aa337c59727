#pragma once

#include "projects/ProjectTaskRunner.h"

// Inert stand-in: runs no project tasks until the task runner is built.
class InertProjectTaskRunner : public ProjectTaskRunner {
public:
    using ProjectTaskRunner::ProjectTaskRunner;
    bool isBusy(const QUuid& projectID) const override;
};
