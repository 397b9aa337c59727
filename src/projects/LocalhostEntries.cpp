/*
 * Builds the list the localhost page shows and cuts it into pages. entries() filters and orders
 * the projects and listeners, and visible() takes one page of that result. visible(),
 * previousPage() and nextPage() all go through shownPage(), so a page number left over from a
 * longer list still lands on the last page. No state is kept here: the page and the entry count
 * come in with each call. The remaining functions turn a path or a listener into display text.
 */
#include "projects/LocalhostEntries.h"

#include "core/Localization.h"

#include <algorithm>

QString LocalhostEntry::id() const {
    if (isProject()) return "project-" + project().id.toString(QUuid::WithoutBraces).toUpper();
    // The port is part of the id because one process can listen on several ports, and each of them
    // is an entry of its own.
    return QStringLiteral("listener-%1-%2").arg(listener().pid).arg(listener().port);
}

namespace LocalhostEntries {

namespace {
// The file manager's order: case-insensitive, runs of digits by their value. Written out
// because the collator's numeric mode depends on the locale backend.
int naturalCompare(const QString& a, const QString& b) {
    // Each name has its own index, since equal numbers can differ in length ("07" and "7").
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0') da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0') db = db.mid(1);
            // With leading zeros gone the longer run is the larger number, so "10" follows "9"
            // without a conversion that a long run could overflow. Runs of equal length compare as
            // text, which is then also their order by value.
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        const int c = QString::localeAwareCompare(a.mid(i, 1).toCaseFolded(), b.mid(j, 1).toCaseFolded());
        if (c != 0) return c;
        ++i;
        ++j;
    }
    // One name has run out: the one with characters left sorts later, so "api" against "api2"
    // gives 0 - 1 = -1.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

bool projectMatches(const Project& project, const QString& q) {
    if (q.isEmpty()) return true;
    if (project.name.contains(q, Qt::CaseInsensitive) || project.path.contains(q, Qt::CaseInsensitive)) return true;
    return QString::number(project.effectivePort().value_or(0)).contains(q);
}

bool listenerMatches(const ActivePortProcess& listener, const QString& q) {
    if (q.isEmpty()) return true;
    if (listener.command.contains(q, Qt::CaseInsensitive)) return true;
    if (listener.cwd && listener.cwd->contains(q, Qt::CaseInsensitive)) return true;
    return QString::number(listener.port).contains(q) || QString::number(listener.pid).contains(q);
}
}  // namespace

QList<LocalhostEntry> entries(const QList<Project>& projects, const QList<ActivePortProcess>& listeners,
                              const QString& query, const std::function<bool(const QUuid&)>& hasLaunched) {
    const QString q = query.trimmed();
    const auto active = [&hasLaunched](const Project& p) { return p.isRunning || (hasLaunched && hasLaunched(p.id)); };

    QList<Project> sorted = projects;
    // The sort is stable, so equally active projects whose names compare equal, such as "app7" and
    // "app07", keep the order of the given list.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Project& a, const Project& b) {
        const bool activeA = active(a), activeB = active(b);
        if (activeA != activeB) return activeA;
        return naturalCompare(a.name, b.name) < 0;
    });

    QList<LocalhostEntry> result;
    for (const Project& project : sorted)
        if (projectMatches(project, q)) result << LocalhostEntry{project};
    for (const ActivePortProcess& listener : listeners)
        if (listenerMatches(listener, q)) result << LocalhostEntry{listener};
    return result;
}

// Rounds up: 7 entries give (7 + 2) / 3 = 3 pages. An empty list still has one page, which keeps
// lastPage() at 0.
int pageCount(int n) { return n > 0 ? (n + kPageSize - 1) / kPageSize : 1; }

int lastPage(int n) { return pageCount(n) - 1; }

int shownPage(int page, int n) { return std::min(page, lastPage(n)); }

QList<LocalhostEntry> visible(const QList<LocalhostEntry>& entries, int page) {
    // With 7 entries and page 5 requested, page 2 is shown, and mid(6, 3) returns the single entry
    // left.
    return entries.mid(shownPage(page, int(entries.size())) * kPageSize, kPageSize);
}

int previousPage(int page, int n) { return std::max(0, shownPage(page, n) - 1); }

int nextPage(int page, int n) { return std::min(shownPage(page, n) + 1, lastPage(n)); }

QString shortenedPath(const QString& path, const QString& home) {
    if (home.isEmpty() || home == "/") return path;
    if (path == home) return QStringLiteral("~");
    // The added slash keeps "/home/dev2" whole when the home folder is "/home/dev".
    if (path.startsWith(home + "/")) return "~" + path.mid(home.size());
    return path;
}

QString listenerDetails(const ActivePortProcess& listener) {
    return QStringList{listener.command, "PID: " + QString::number(listener.pid),
                       "Port: " + QString::number(listener.port), listener.cwd.value_or(QString())}
        .join('\n');
}

QString listenerDetailLine(const ActivePortProcess& listener) {
    const QString line = QStringLiteral(":%1 · PID %2").arg(listener.port).arg(listener.pid);
    if (!listener.cwdDeleted()) return line;
    return line + QStringLiteral(" · ") + locDirect("folder usunięty", "folder deleted");
}

QString listenerTitle(const ActivePortProcess& listener) { return listener.directoryName(); }

QString listenerSubject(const ActivePortProcess& listener) {
    const QString folder = listener.directoryName();
    // directoryName() can fall back to the command; this avoids "node (node)".
    const QString named = folder == listener.command ? listener.command : listener.command + " (" + folder + ')';
    return named + QStringLiteral(", port ") + QString::number(listener.port);
}

}  // namespace LocalhostEntries
