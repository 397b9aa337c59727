#pragma once

#include "core/Project.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

class AccessProbe;

// Runs blocking work off the main thread (the shared thread pool when none is given).
using BackgroundRunner = std::function<void(std::function<void()>)>;

// The answers of the last silent check; absent until one has come back.
struct AccessStatuses {
    std::optional<bool> windowAccess;
    std::optional<bool> inputMonitoring;
    std::optional<bool> notifications;
};

// Reads the statuses of the Privacy & Access page off the main thread. A refresh asked for while
// one runs is run once more when it ends, so a change made meanwhile is never missed.
class AccessStatusReader : public QObject {
    Q_OBJECT
public:
    explicit AccessStatusReader(AccessProbe* probe, BackgroundRunner runInBackground = {}, QObject* parent = nullptr);

    const AccessStatuses& statuses() const { return m_statuses; }
    bool checking() const { return m_checking; }
    void refresh();

signals:
    void changed();

private:
    void apply(const AccessStatuses& statuses);

    AccessProbe* m_probe;
    BackgroundRunner m_run;
    AccessStatuses m_statuses;
    bool m_checking = false;
    bool m_again = false;
};

// The latest read test of one project folder.
struct FolderCheck {
    enum class State { checking, readable, failed };
    State state = State::checking;
    QDateTime at;    // readable: when the result was stored
    QString error;   // failed: what the user is shown
};

namespace ProjectFolderCheck {
// Opens the folder and reads one entry. Nothing when that worked, else the reason: the system's
// own text, or the moved-folder text when the folder is no longer there. Blocking.
std::optional<QString> readError(const QString& path);
}  // namespace ProjectFolderCheck

// The folder tests of the access page, one per project at a time. A result is kept only when the
// project is still listed with the same folder when the test ends.
class FolderChecks : public QObject {
    Q_OBJECT
public:
    FolderChecks(std::function<QList<Project>()> currentProjects, BackgroundRunner runInBackground = {},
                 QObject* parent = nullptr);

    std::optional<FolderCheck> entry(const QUuid& id) const;
    bool isChecking(const QUuid& id) const;
    void verify(const Project& project);
    // Drops the project's result (the folder is being chosen again).
    void forget(const QUuid& id);

signals:
    void changed();

private:
    std::function<QList<Project>()> m_projects;
    BackgroundRunner m_run;
    QHash<QUuid, FolderCheck> m_entries;
};
