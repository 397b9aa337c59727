// tolvane-test: display
// The dashboard on this machine's real processes: the test's own window makes it an X client,
// and a busy loop it starts must show up under it.
#include "platform/linux/LinuxSystemFacts.h"
#include "platform/linux/XcbRunningApplications.h"
#include "support/FakeSystemFacts.h"
#include "support/FakeRunningApplications.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "system/power/views/ProcessDashboardView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The processor time the process has used so far, in seconds, as the kernel counts it.
double cpuSeconds(qint64 pid) {
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = file.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return -1;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 psRssBytes(qint64 pid) {
    QProcess p;
    p.start("/usr/bin/ps", {"-o", "rss=", "-p", QString::number(pid)});
    p.waitForFinished(scaledWaitMs(5000));
    return p.readAllStandardOutput().trimmed().toLongLong() * 1024;
}

// The machine's own listings, each between two readings of the kernel's count for one process:
// whatever moment of the listing read that process, the dashboard's share between two listings
// lies within what the readings allow.
class WatchingFacts : public LinuxSystemFacts {
public:
    explicit WatchingFacts(qint64 watched) : m_watched(watched) {}
    ProcessListing processes() const override {
        const double before = cpuSeconds(m_watched);
        ProcessListing listing = LinuxSystemFacts::processes();
        const double after = cpuSeconds(m_watched);
        QMutexLocker lock(&m_mutex);
        m_counts.append({listing.takenAtNs, before, after});
        return listing;
    }
    // The least and the most percent of one core between each two consecutive listings, widened
    // by one clock tick at each end.
    QList<QPair<double, double>> shareBounds() const {
        QMutexLocker lock(&m_mutex);
        const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
        QList<QPair<double, double>> out;
        for (qsizetype i = 1; i < m_counts.size(); ++i) {
            const double seconds = double(m_counts[i].takenAtNs - m_counts[i - 1].takenAtNs) / 1e9;
            if (seconds <= 0) continue;
            out.append({100.0 * (m_counts[i].before - m_counts[i - 1].after - 2 * tick) / seconds,
                        100.0 * (m_counts[i].after - m_counts[i - 1].before + 2 * tick) / seconds});
        }
        return out;
    }

private:
    struct Count {
        qint64 takenAtNs;
        double before;
        double after;
    };
    qint64 m_watched;
    mutable QMutex m_mutex;
    mutable QList<Count> m_counts;
};

// Snapshots run on the thread pool with the test's own facts and applications, and a view that
// goes cancels none under way. Declared after those and before the view, this lets the last one
// end before they go.
struct SnapshotsEnd {
    ~SnapshotsEnd() { QThreadPool::globalInstance()->waitForDone(); }
};

}  // namespace

TEST(ProcessDashboardView, GroupsABusyLoopUnderItsXApplicationAtAboutOneCore) {
    ScopedLanguage language("en");
    QWidget window;  // this process is now an X client with a _NET_WM_PID
    window.setWindowTitle("dashboard host");
    window.resize(200, 100);
    window.show();
    XcbRunningApplications apps;
    const qint32 self = qint32(QCoreApplication::applicationPid());
    ASSERT_TRUE(waitUntil([&] { return apps.byProcessId().contains(self); }));
    const QString appName = apps.byProcessId().value(self);

    QProcess busy;
    busy.start("/bin/sh", {"-c", "while :; do :; done"});
    ASSERT_TRUE(busy.waitForStarted(scaledWaitMs(30000)));
    const qint64 busyPid = busy.processId();

    ASSERT_GE(cpuSeconds(busyPid), 0);
    WatchingFacts facts(busyPid);
    ProcessDashboard::Services services;
    services.facts = &facts;
    services.applications = &apps;
    services.baselinePause = [] { QThread::msleep(1000); };
    SnapshotsEnd snapshotsEnd;
    ProcessDashboardView view(services, nullptr);
    view.resize(680, 900);
    view.show();
    ASSERT_TRUE(view.model());
    ASSERT_TRUE(waitUntil([&] { return view.model()->samples().size() >= 2; }, 15000));

    std::optional<ResourceGroup> mine;
    for (const ResourceGroup& g : view.model()->groups())
        if (g.id == self) mine = g;
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->name, appName);
    const auto it = std::find_if(mine->children.begin(), mine->children.end(),
                                 [&](const ResourceProcess& p) { return p.pid == busyPid; });
    ASSERT_NE(it, mine->children.end());
    // Percent of one core (a whole core when the machine is idle, less on a loaded one), as the
    // kernel counted it between two of the dashboard's listings (a newer listing may be under way).
    EXPECT_GT(it->cpu, 0.0);
    EXPECT_LE(it->cpu, 110.0);
    const QList<QPair<double, double>> bounds = facts.shareBounds();
    ASSERT_FALSE(bounds.isEmpty());
    QStringList counted;
    bool matched = false;
    for (const auto& [least, most] : bounds) {
        counted << QString("%1…%2").arg(least, 0, 'f', 1).arg(most, 0, 'f', 1);
        matched = matched || (it->cpu >= least && it->cpu <= most);
    }
    EXPECT_TRUE(matched) << "the dashboard showed " << it->cpu << " %, the kernel allows "
                         << counted.join(", ").toStdString();
    // ps reads seconds after the snapshot; a freshly started shell still faults pages in.
    const qint64 rss = psRssBytes(busyPid);
    EXPECT_NEAR(double(it->memory), double(rss), std::max(0.15 * double(rss), 256.0 * 1024));

    // Searching the busy loop's pid shows its group; opening it lists the process. The search
    // matches within pids too, so another group may show as well (15339 for 5339).
    view.searchField()->setText(QString::number(busyPid));
    QCoreApplication::processEvents();
    const auto rows = view.groupRows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto* r) { return r->objectName() == QString::number(self); });
    ASSERT_NE(row, rows.end());
    (*row)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.model()->expanded(), self);
    view.searchField()->clear();
    QCoreApplication::processEvents();

    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    EXPECT_TRUE(view.grab().save(dir + "/process-dashboard.png"));

    busy.kill();
    busy.waitForFinished(scaledWaitMs(3000));
}

TEST(ProcessDashboardView, TheChartKeepsSixtyPointsAndANewVisitStartsAfresh) {
    ScopedLanguage language("pl");
    FakeSystemFacts facts;
    ProcessListing listing;
    listing.processes = {{10, 1, 0, 4096, "a"}};
    facts.listingQueue.enqueue(listing);
    FakeRunningApplications apps;
    ProcessDashboard::Services services;
    services.facts = &facts;
    services.applications = &apps;
    services.baselinePause = [] {};
    SnapshotsEnd snapshotsEnd;
    ProcessDashboardView view(services, nullptr);
    view.setSampleIntervalMs(0);
    EXPECT_EQ(view.currentLoadText(), "0%");
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.model()->samples().size() == 60 && facts.listings > 70; }, 20000));
    EXPECT_EQ(view.chartPointCount(), 60);
    EXPECT_EQ(view.groupRows().size(), 1);
    EXPECT_TRUE(view.groupRows().first()->findChild<QLabel*>() != nullptr);

    view.hide();
    EXPECT_FALSE(view.model());
    view.show();
    ASSERT_TRUE(view.model());
    EXPECT_LE(view.model()->samples().size(), 1);
}
