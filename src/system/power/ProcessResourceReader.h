#pragma once

#include "platform/SystemFacts.h"

#include <QHash>
#include <QList>
#include <QString>

// One process of a snapshot: CPU in percent of one core, resident memory in bytes.
struct ResourceProcess {
    qint32 pid = 0;
    qint32 parent = 0;
    double cpu = 0;
    qint64 memory = 0;
    QString name;
    qint32 id() const { return pid; }
    bool operator==(const ResourceProcess&) const = default;
};

// An application with every process charged to it, or the System group (id -1).
struct ResourceGroup {
    qint32 id = 0;
    QString name;
    QList<ResourceProcess> children;  // highest CPU first

    double cpu() const;
    qint64 memory() const;
    bool operator==(const ResourceGroup&) const = default;
};

// Process snapshots folded into per-application groups. Stateless; any thread.
namespace ProcessResourceReader {

inline constexpr qint32 kSystemGroupId = -1;

// Lines of `ps -axo pid=,ppid=,%cpu=,rss=,comm=`.
QList<ResourceProcess> parse(const QString& output);

// CPU of each process of `after` from the change since `before` (the same machine, earlier);
// a process absent from `before` (or whose pid was reused) counts from zero.
QList<ResourceProcess> between(const ProcessListing& before, const ProcessListing& after);

// Reads two listings `pause` apart and returns the processes with their CPU over that time.
QList<ResourceProcess> read(const SystemFacts& facts, const std::function<void()>& pause);

// Charges every process to the nearest running application among itself and its ancestors;
// the rest go to a System group, last.
QList<ResourceGroup> group(const QList<ResourceProcess>& processes, const QHash<qint32, QString>& appNames);

}  // namespace ProcessResourceReader
