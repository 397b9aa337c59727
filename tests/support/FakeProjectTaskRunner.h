#pragma once

#include "projects/ProjectTaskRunner.h"

#include <QSet>

class FakeProjectTaskRunner : public ProjectTaskRunner {
public:
    bool isBusy(const QUuid& projectID) const override { return m_busy.contains(projectID); }
    // Stands for a build, test or lint run of the project starting or ending.
    void setBusy(const QUuid& projectID, bool busy) {
        if (busy)
            m_busy.insert(projectID);
        else
            m_busy.remove(projectID);
        emit changed();
    }

private:
    QSet<QUuid> m_busy;
};
