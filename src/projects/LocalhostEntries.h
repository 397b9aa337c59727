#pragma once

#include "core/ActivePortProcess.h"
#include "core/Project.h"

#include <QList>
#include <QString>
#include <functional>
#include <variant>

// One entry of the localhost page: a registered project or a listener no project claims.
struct LocalhostEntry {
    std::variant<Project, ActivePortProcess> item;

    bool isProject() const { return std::holds_alternative<Project>(item); }
    const Project& project() const { return std::get<Project>(item); }
    const ActivePortProcess& listener() const { return std::get<ActivePortProcess>(item); }
    // "project-<UUID>" or "listener-<pid>-<port>".
    QString id() const;

    bool operator==(const LocalhostEntry&) const = default;
};

// Search, order and pages of the localhost page, apart from its widgets.
namespace LocalhostEntries {

constexpr int kPageSize = 3;

// Active projects first (running, or launched by the program), then by name in the file
// manager's order; then the listeners in scan order. Filtered by the trimmed query.
QList<LocalhostEntry> entries(const QList<Project>& projects, const QList<ActivePortProcess>& listeners,
                              const QString& query, const std::function<bool(const QUuid&)>& hasLaunched);

int pageCount(int entryCount);
int lastPage(int entryCount);
// The page shown for a requested one: clamped to the last page.
int shownPage(int requestedPage, int entryCount);
QList<LocalhostEntry> visible(const QList<LocalhostEntry>& entries, int requestedPage);
int previousPage(int requestedPage, int entryCount);
int nextPage(int requestedPage, int entryCount);

// The path with the home folder shortened to "~".
QString shortenedPath(const QString& path, const QString& home);
// Command, PID, port and folder on four lines (the last empty without a folder).
QString listenerDetails(const ActivePortProcess& listener);
// ":5173 · PID 4242", and a note when the listener's folder was deleted.
QString listenerDetailLine(const ActivePortProcess& listener);
// The folder's name, else the command (a listener in "/" or without a known folder).
QString listenerTitle(const ActivePortProcess& listener);
// What a reader hears a listener's buttons act on: the command, its folder when it has one and the
// port, so two servers of one command, or of one folder, are told apart ("python3 (api), port 8000").
QString listenerSubject(const ActivePortProcess& listener);

}  // namespace LocalhostEntries
