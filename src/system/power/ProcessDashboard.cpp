/*
 * Measures process use by comparing two listings, groups the result and keeps a short history of
 * the total load. refresh() does this in the background, then stores the groups, the new listing
 * as the next baseline and one load sample before it emits changed(). Query and sort order leave
 * the stored groups alone: filtered() works out its list from them on each call. cancel() voids a
 * running refresh by raising the generation.
 */
#include "system/power/ProcessDashboard.h"

#include "core/Background.h"
#include "platform/Platform.h"
#include "platform/RunningApplications.h"
#include "platform/SystemFacts.h"

#include <QThread>
#include <algorithm>

// What the background job hands back. An empty listing tells the receiver that nothing could be
// read, and cores starts at 1 so the load can still be divided by it.
struct ProcessDashboard::Snapshot {
    QList<ResourceGroup> groups;
    ProcessListing listing;
    int cores = 1;
};

ProcessDashboard::Services ProcessDashboard::Services::system() {
    const Platform& platform = Platform::current();
    Services s;
    s.facts = platform.facts;
    s.applications = platform.runningApplications;
    s.clock = Clock::system();
    return s;
}

ProcessDashboard::ProcessDashboard(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    if (!m_services.clock) m_services.clock = Clock::system();
    if (!m_services.baselinePause) m_services.baselinePause = [] { QThread::msleep(500); };
}

ProcessDashboard::~ProcessDashboard() = default;

void ProcessDashboard::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    emit changed();
}

void ProcessDashboard::setSortByMemory(bool byMemory) {
    if (byMemory == m_sortByMemory) return;
    m_sortByMemory = byMemory;
    emit changed();
}

void ProcessDashboard::setExpanded(std::optional<qint32> id) {
    if (id == m_expanded) return;
    m_expanded = id;
    emit changed();
}

void ProcessDashboard::toggleExpanded(qint32 id) {
    // One id at most is expanded: the same id again closes it, another takes its place.
    setExpanded(m_expanded == id ? std::nullopt : std::optional<qint32>(id));
}

// Returns false while a refresh is running, and then done is not kept or called. Otherwise done is
// called by the result or by cancel(), whichever comes first.
bool ProcessDashboard::refresh(std::function<void()> done) {
    if (m_isLoading) return false;
    m_isLoading = true;
    m_done = std::move(done);
    emit changed();
    const quint64 generation = ++m_generation;
    Services services = m_services;
    std::shared_ptr<ProcessListing> previous = m_previous;
    inBackground(
        this,
        [services, previous] {
            Snapshot snapshot;
            if (!services.facts) return snapshot;
            snapshot.cores = std::max(1, services.facts->activeProcessorCount());
            QHash<qint32, QString> apps;
            if (services.applications) apps = services.applications->byProcessId();
            ProcessListing before;
            // Use is measured between two listings. The first refresh has no earlier one, so it
            // takes two with a pause between; later ones measure over the time since the last
            // stored listing.
            if (previous) {
                before = *previous;
            } else {
                before = services.facts->processes();
                services.baselinePause();
            }
            snapshot.listing = services.facts->processes();
            if (snapshot.listing.processes.isEmpty()) return snapshot;
            snapshot.groups = ProcessResourceReader::group(
                ProcessResourceReader::between(before, snapshot.listing), apps);
            return snapshot;
        },
        [this, generation](const Snapshot& snapshot) {
            if (generation != m_generation) return;  // cancelled meanwhile
            m_groups = snapshot.groups;
            // A failed listing empties the groups but keeps the old baseline, so the next refresh
            // can still compare without a pause.
            if (!snapshot.listing.processes.isEmpty())
                m_previous = std::make_shared<ProcessListing>(snapshot.listing);
            double total = 0;
            for (const ResourceGroup& g : m_groups) total += g.cpu();
            // The sum is spread over the cores: a total of 240 on 8 cores gives 30. The cap keeps
            // a sample from going above 100.
            const double load = std::min(total / snapshot.cores, 100.0);
            m_samples.append({QUuid::createUuid(), m_services.clock->now(), load});
            if (m_samples.size() > kMaxSamples) m_samples.remove(0, m_samples.size() - kMaxSamples);
            m_isLoading = false;
            // Taken out after loading is marked as ended and before outside code runs, so a slot
            // on changed() may start a new refresh() without its callback being mixed up with this
            // one.
            auto done = std::move(m_done);
            m_done = {};
            emit changed();
            if (done) done();
        });
    return true;
}

void ProcessDashboard::cancel() {
    if (!m_isLoading) return;
    // The job itself runs on to its end; the new generation makes its result be dropped.
    ++m_generation;
    m_isLoading = false;
    auto done = std::move(m_done);
    m_done = {};
    emit changed();
    if (done) done();
}

QList<ResourceGroup> ProcessDashboard::filter(const QList<ResourceGroup>& groups, const QString& query,
                                              bool sortByMemory) {
    QList<ResourceGroup> kept;
    for (const ResourceGroup& g : groups) {
        bool match = query.isEmpty() || g.name.contains(query, Qt::CaseInsensitive);
        // The child loops run only while nothing has matched. One matching child keeps the whole
        // group with all its children, and pids match on part of the number, so 12 finds 3120.
        for (qsizetype i = 0; !match && i < g.children.size(); ++i)
            match = g.children[i].name.contains(query, Qt::CaseInsensitive);
        for (qsizetype i = 0; !match && i < g.children.size(); ++i)
            match = QString::number(g.children[i].pid).contains(query);
        if (match) kept << g;
    }
    // A stable sort keeps groups with equal use in their stored order, so they do not trade places
    // from one call to the next.
    std::stable_sort(kept.begin(), kept.end(), [sortByMemory](const ResourceGroup& a, const ResourceGroup& b) {
        return sortByMemory ? a.memory() > b.memory() : a.cpu() > b.cpu();
    });
    return kept;
}

QList<ResourceGroup> ProcessDashboard::filtered() const { return filter(m_groups, m_query, m_sortByMemory); }

QString ProcessDashboard::processCountText(int n, bool isPolish) {
    if (!isPolish) return n == 1 ? QStringLiteral("1 process") : QString::number(n) + QStringLiteral(" processes");
    if (n == 1) return QStringLiteral("1 proces");
    const int lastDigit = n % 10;
    const int lastTwo = n % 100;
    // Polish uses one plural for numbers ending in 2 to 4, except those ending in 12 to 14. So 22
    // gives procesy, while 12 and 5 give procesów.
    const bool few = lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QString::number(n) + (few ? QStringLiteral(" procesy") : QStringLiteral(" procesów"));
}
