// The SSH page of the preferences window over a list of 200 and of 20,000 servers (a real manager
// reading servers.json; probes that answer at once): the time to show the page (from making it to
// its first paint), then an edit of one server, a language switch, twenty drags of the scroll bar
// to the end and a check of every server,
// each with the longest the GUI thread went without running a 5 ms timer while it lasted, and the
// server rows the page holds afterwards. Goal: no stall over 50 ms.
//
//   QT_QPA_PLATFORM=offscreen SSHPageBench [N]     (or under xvfb-run; N: one list size only)
#include "core/Clock.h"
#include "core/Localization.h"
#include "platform/ProcessRunner.h"
#include "platform/TcpProbes.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/views/SSHServersPreferencesView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Every probe connects in a millisecond, answered on a later turn of the event loop as the
// system's prober answers: the check's cost is the manager's and the page's alone.
class InstantProbes : public TcpProbes {
public:
    void setReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }
    void start(const QList<Request>& requests) override {
        QList<Answer> answers;
        for (const Request& r : requests) answers << Answer{r.ticket, true, 1000000, QString()};
        QTimer::singleShot(0, qApp, [this, answers] {
            if (m_receiver) m_receiver(answers);
        });
    }
    void cancel(quint64) override {}

private:
    Receiver m_receiver;
};

QByteArray loadAverages() {
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray("unknown");
}

struct Step {
    double ms = 0;          // until done() held
    double longestGapMs = 0;
};

// Runs the action from inside the event loop with the 5 ms timer going, until done() holds and
// then quietMs more (or the limit); the longest gap between two ticks is the longest stall.
Step watch(const std::function<void()>& action, const std::function<bool()>& done, int quietMs = 300,
           int limitMs = 120000) {
    Step step;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    QElapsedTimer wall;
    bool finished = false;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        step.longestGapMs = std::max(step.longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
        if (!finished && done()) {
            finished = true;
            step.ms = double(wall.nsecsElapsed()) / 1e6;
            QTimer::singleShot(quietMs, &loop, &QEventLoop::quit);
        }
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        ticks.start();
        sinceTick.start();
        wall.start();
        action();
    });
    loop.exec();
    if (!finished) step.ms = double(wall.nsecsElapsed()) / 1e6;
    return step;
}

// Notes when the watched widget has been painted.
struct Painted : QObject {
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen = true;
        return false;
    }
};

int rowCount(QWidget* page) {
    int n = 0;
    for (QWidget* w : page->findChildren<QWidget*>("serverRow"))
        if (w->parentWidget()) ++n;
    return n;
}

void run(int count, bool print = true) {
    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(SSHServer(QUuid::createUuid(), QString("node-%1").arg(i),
                              QString("node-%1.cluster.example.internal").arg(i), "deploy", 2000 + i % 5000,
                              "~/.ssh/id_ed25519_cluster", i % 3 ? "Dev" : "Produkcja", i % 4 ? "" : "web node", true)
                        .toJson());
    QFile file(dir.path() + "/servers.json");
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    file.close();

    LiveSSHManager::Services services;
    services.runner = ProcessRunner::system();
    services.clock = Clock::system();
    services.storagePath = file.fileName();
    services.sshDirectory = dir.path() + "/.ssh";
    services.probes = std::make_shared<InstantProbes>();
    LiveSSHManager manager(services);
    // Loaded, and the save that follows the load handed over.
    watch([] {}, [&] { return !manager.isLoading(); }, 1000);

    QScrollArea window;  // the preferences window shows a page in a scroll area
    window.setWidgetResizable(true);
    window.resize(900, 700);
    window.show();
    QPointer<SSHServersPreferencesView> page;
    Painted painted;
    double madeMs = 0;
    const Step shown = watch(
        [&] {
            QElapsedTimer made;
            made.start();
            page = new SSHServersPreferencesView(&manager);
            madeMs = double(made.nsecsElapsed()) / 1e6;
            page->installEventFilter(&painted);
            window.setWidget(page);
        },
        [&] { return painted.seen; }, 1000);
    const int rowsShown = rowCount(page);
    if (print) {
        std::printf("  %5d servers: shown in %7.1f ms (made in %.1f ms; stall %6.1f ms, %d rows built)\n", count,
                    shown.ms, madeMs, shown.longestGapMs, rowsShown);
        std::fflush(stdout);
    }

    const Step edited = watch(
        [&] {
            SSHServer s = manager.servers()[count / 2];
            s.notes = "edited";
            manager.updateServer(s);
        },
        [&] { return manager.servers()[count / 2].notes == "edited"; }, 1000);
    if (print) std::printf("                 edit of one server: stall %6.1f ms\n", edited.longestGapMs);
    std::fflush(stdout);

    LocalizationManager& l10n = LocalizationManager::shared();
    const bool polish = l10n.isPolish();
    const Step switched = watch([&] { l10n.setLanguage(polish ? AppLanguage::English : AppLanguage::Polish); },
                                [&] { return l10n.isPolish() != polish; }, 1000);
    if (print) std::printf("                 language switch:    stall %6.1f ms\n", switched.longestGapMs);
    std::fflush(stdout);
    l10n.setLanguage(polish ? AppLanguage::Polish : AppLanguage::English);
    watch([] {}, [] { return true; }, 1000);

    // The user drags the scroll bar to the end again and again: more rows each time.
    QScrollBar* bar = window.verticalScrollBar();
    int scrolls = 0;
    const Step scrolled = watch(
        [&] { bar->setValue(bar->maximum()); },
        [&] {
            if (++scrolls % 20 == 0 && bar->value() < bar->maximum()) bar->setValue(bar->maximum());
            return scrolls >= 20 * 20;  // twenty drags, 100 ms apart
        },
        300);
    if (print) {
        std::printf("                 20 drags to the end: stall %6.1f ms (%d rows built)\n", scrolled.longestGapMs,
                    rowCount(page));
        std::fflush(stdout);
    }

    const Step checked = watch([&] { manager.checkAllServers(); },
                               [&] {
                                   if (manager.isCheckingAll()) return false;
                                   const auto statuses = manager.statuses();
                                   for (const ServerHealthStatus& st : statuses)
                                       if (st.kind() == ServerHealthStatus::Kind::checking) return false;
                                   return true;
                               },
                               300, 60000);
    if (!print) return manager.waitForSaves();
    std::printf("                 check of all:       stall %6.1f ms (done in %.0f ms)\n", checked.longestGapMs,
                checked.ms);
    std::printf("                 rows built at the end: %d\n", rowCount(page));
    manager.waitForSaves();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray loadBefore = loadAverages();
    run(10, false);  // warm the fonts, styles and caches once
    std::printf("The SSH page over a list of servers (goal: no GUI stall over 50 ms)\n");
    QList<int> counts{200, 20000};
    if (argc > 1) counts = {QString::fromLocal8Bit(argv[1]).toInt()};  // one size only
    for (int count : counts) run(count);
    std::printf("  load averages before %s, after %s\n", loadBefore.constData(), loadAverages().constData());
    return 0;
}
