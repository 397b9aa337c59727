/*
 * Turns process listings into per-process figures and folds those into application groups. There
 * are two routes to the same list: parse() takes text in which the CPU percentage is already
 * worked out, while read() takes two listings around a pause and has between() derive it from the
 * ticks used in the meantime. group() accepts either list, along with the names of the running
 * applications by pid. A caller that wants CPU over a longer span keeps the earlier listing itself
 * and calls between() directly.
 */
#include "system/power/ProcessResourceReader.h"

#include "core/ApplicationName.h"

#include <QSet>
#include <algorithm>
#include <cmath>

double ResourceGroup::cpu() const {
    double sum = 0;
    for (const ResourceProcess& p : children) sum += p.cpu;
    return sum;
}

qint64 ResourceGroup::memory() const {
    qint64 sum = 0;
    for (const ResourceProcess& p : children) sum += p.memory;
    return sum;
}

namespace ProcessResourceReader {

QList<ResourceProcess> parse(const QString& output) {
    QList<ResourceProcess> out;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Four whitespace-separated fields, then the command with its inner spaces.
        QStringList fields;
        // For "  42 1 3.5 2048 /opt/x/my app" the loop collects 42, 1, 3.5 and 2048 and leaves i
        // on the space before the path, so the spaces inside the command survive.
        qsizetype i = 0;
        const qsizetype n = line.size();
        while (fields.size() < 4) {
            while (i < n && line[i].isSpace()) ++i;
            if (i >= n) break;
            qsizetype start = i;
            while (i < n && !line[i].isSpace()) ++i;
            fields << line.mid(start, i - start);
        }
        if (fields.size() < 4 || i >= n) continue;
        // Past the one separator character that ended the fourth field, the rest is the command.
        const QString command = line.mid(i + 1);
        if (command.isEmpty()) continue;
        bool okPid = false, okParent = false, okCpu = false, okRss = false;
        const qint32 pid = fields[0].toInt(&okPid);
        const qint32 parent = fields[1].toInt(&okParent);
        const double cpu = fields[2].toDouble(&okCpu);
        const qint64 rss = fields[3].toLongLong(&okRss);
        // One unreadable number drops the whole line, so no half-filled process reaches the
        // groups.
        if (!okPid || !okParent || !okCpu || !okRss || pid <= 0) continue;
        ResourceProcess p;
        p.pid = pid;
        p.parent = parent;
        // NaN would break the ordering that the sorts in group() rely on, and would spoil each sum
        // it entered.
        p.cpu = (std::isnan(cpu) || cpu < 0) ? 0 : cpu;
        // The fourth field counts in units of 1024 bytes: 2048 becomes 2097152 bytes.
        p.memory = std::max<qint64>(rss, 0) * 1024;
        // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole command.
        p.name = command.mid(command.lastIndexOf(QLatin1Char('/')) + 1);
        out << p;
    }
    return out;
}

QList<ResourceProcess> between(const ProcessListing& before, const ProcessListing& after) {
    QHash<qint32, quint64> earlier;
    for (const ProcessFacts& p : before.processes) earlier.insert(p.pid, p.cpuTicks);
    const double seconds = double(after.takenAtNs - before.takenAtNs) / 1e9;
    const double hz = after.ticksPerSecond ? double(after.ticksPerSecond) : 100.0;
    QList<ResourceProcess> out;
    out.reserve(after.processes.size());
    for (const ProcessFacts& p : after.processes) {
        if (p.pid <= 0) continue;
        ResourceProcess r;
        r.pid = p.pid;
        r.parent = p.parent;
        r.memory = std::max<qint64>(p.residentBytes, 0);
        r.name = p.name;
        const auto it = earlier.constFind(p.pid);
        // A counter lower than before means the pid now belongs to another process. Starting from
        // 0 then also keeps the unsigned subtraction below from wrapping.
        const quint64 base = (it != earlier.constEnd() && *it <= p.cpuTicks) ? *it : 0;
        // 50 ticks at 100 per second over 0.25 s are 0.5 s of work, so 200%: two cores kept busy.
        // A zero or negative span gives 0.
        r.cpu = seconds > 0 ? double(p.cpuTicks - base) / hz / seconds * 100.0 : 0.0;
        out << r;
    }
    return out;
}

QList<ResourceProcess> read(const SystemFacts& facts, const std::function<void()>& pause) {
    const ProcessListing before = facts.processes();
    if (pause) pause();
    const ProcessListing after = facts.processes();
    return between(before, after);
}

QList<ResourceGroup> group(const QList<ResourceProcess>& processes, const QHash<qint32, QString>& appNames) {
    QHash<qint32, const ResourceProcess*> byPid;
    byPid.reserve(processes.size());
    for (const ResourceProcess& p : processes)
        if (!byPid.contains(p.pid)) byPid.insert(p.pid, &p);

    // A QHash has no dependable order, so the roots are noted as first met to keep the order of
    // the groups tied to the listing.
    QList<qint32> rootOrder;
    QHash<qint32, QList<ResourceProcess>> buckets;
    for (const ResourceProcess& p : processes) {
        qint32 root = p.pid;
        qint32 next = p.parent;
        QSet<qint32> visited{p.pid};
        // Climbs from the process to the nearest pid that has an application name. With 300 a
        // child of 200 and 200 a child of 100, and only 100 named, all three end up under 100. The
        // climb also ends at parent 0 or 1, at a parent that is not listed, and at a pid already
        // visited, since reused pids can form a loop.
        while (!appNames.contains(root) && next > 1) {
            const auto it = byPid.constFind(next);
            if (it == byPid.constEnd()) break;
            const ResourceProcess* q = *it;
            if (visited.contains(q->pid)) break;
            visited.insert(q->pid);
            root = q->pid;
            next = q->parent;
        }
        auto bucket = buckets.find(root);
        if (bucket == buckets.end()) {
            rootOrder << root;
            bucket = buckets.insert(root, {});
        }
        bucket->append(p);
    }

    const auto byCpu = [](const ResourceProcess& a, const ResourceProcess& b) { return a.cpu > b.cpu; };
    QList<ResourceGroup> groups;
    QList<ResourceProcess> system;
    for (qint32 root : rootOrder) {
        QList<ResourceProcess>& bucket = buckets[root];
        if (appNames.contains(root)) {
            std::stable_sort(bucket.begin(), bucket.end(), byCpu);
            groups << ResourceGroup{root, ApplicationName::orUnnamed(appNames.value(root)), bucket};
        } else {
            // Roots without an application name lose their separate buckets here and share one
            // group, sorted as a whole below.
            system << bucket;
        }
    }
    if (!system.isEmpty()) {
        std::stable_sort(system.begin(), system.end(), byCpu);
        groups << ResourceGroup{kSystemGroupId, QStringLiteral("System"), system};
    }
    return groups;
}

}  // namespace ProcessResourceReader
