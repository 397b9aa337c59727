#pragma once

#include <QObject>
#include <QUuid>

// Runs a project's build, test and lint commands. Process-wide; the hub forwards its changes.
class ProjectTaskRunner : public QObject {
    Q_OBJECT
public:
    explicit ProjectTaskRunner(QObject* parent = nullptr) : QObject(parent) {}

    // True while a run of the project is launching, running or being cancelled.
    virtual bool isBusy(const QUuid& projectID) const = 0;

signals:
    void changed();
};
