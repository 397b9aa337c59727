#pragma once

#include "core/Clock.h"
#include "system/power/ProcessResourceReader.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class RunningApplications;
class SystemFacts;

// One point of the machine's CPU history, in percent of all cores.
struct ResourceSample {
    QUuid id;
    QDateTime date;
    double cpu = 0;
};

// The resource dashboard's model: snapshots of every process grouped by application, taken on
// the thread pool when asked, a CPU history of at most 60 points, and the searched and sorted
// list the view shows. Main thread.
class ProcessDashboard : public QObject {
    Q_OBJECT
public:
    struct Services {
        SystemFacts* facts = nullptr;
        RunningApplications* applications = nullptr;
        std::shared_ptr<Clock> clock;
        // Pause between the two listings of the very first snapshot.
        std::function<void()> baselinePause;
        static Services system();
    };
    static constexpr int kMaxSamples = 60;

    explicit ProcessDashboard(Services services, QObject* parent = nullptr);
    ~ProcessDashboard() override;

    const QList<ResourceGroup>& groups() const { return m_groups; }
    const QList<ResourceSample>& samples() const { return m_samples; }
    bool isLoading() const { return m_isLoading; }
    QString query() const { return m_query; }
    bool sortByMemory() const { return m_sortByMemory; }
    std::optional<qint32> expanded() const { return m_expanded; }

    void setQuery(const QString& query);
    void setSortByMemory(bool byMemory);
    void setExpanded(std::optional<qint32> id);
    // Opens the group, or closes it when it is the open one.
    void toggleExpanded(qint32 id);

    // Takes a snapshot unless one is under way; `done` runs on the main thread once it is
    // published (or dropped by cancel()); a refused call never calls it.
    bool refresh(std::function<void()> done = {});
    // Drops the snapshot under way, if any; the published state stays.
    void cancel();

    // The groups matching the query, highest CPU (or memory) first.
    QList<ResourceGroup> filtered() const;
    static QList<ResourceGroup> filter(const QList<ResourceGroup>& groups, const QString& query, bool sortByMemory);
    // "1 proces", "3 procesy", "12 procesów" / "1 process", "7 processes".
    static QString processCountText(int count, bool isPolish);

signals:
    void changed();

private:
    struct Snapshot;

    Services m_services;
    QList<ResourceGroup> m_groups;
    QList<ResourceSample> m_samples;
    bool m_isLoading = false;
    QString m_query;
    bool m_sortByMemory = false;
    std::optional<qint32> m_expanded;
    std::shared_ptr<ProcessListing> m_previous;
    quint64 m_generation = 0;
    std::function<void()> m_done;
};
