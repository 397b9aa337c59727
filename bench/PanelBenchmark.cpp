// The drop-down panel with 50 projects and 50 listeners (real processes, a real scan): the time
// from a click on the tray item to the panel's first painted frame, from the localhost row to
// the localhost page's first frame, the main-thread time of one scan's status refresh, and
// whether 30 idle scans touch the tray item.
#include "app/AppState.h"
#include "app/FeatureFactory.h"
#include "tray/StatusMenuController.h"
#include "platform/Platform.h"
#include "servers/ProcessManager.h"
#include "projects/views/ProcessManagerPanel.h"
#include "projects/ProjectHub.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <functional>

namespace {

// Builds a populated application state in a temporary home, then measures the tray panel on top of
// it. Child processes open listening ports, a scan finds them, and the tray controller is
// installed on the resulting panel model. Timings come from event filters that note the first
// paint while a polling loop keeps events flowing. The order matters: the listeners must be up
// before the scan, and the scan finished before the controller is timed.
constexpr int kCount = 50;

// Polls the condition while handling events, and asks it once more at the end, so a condition with
// side effects must bear the extra call. A condition that is always false turns this into a fixed
// pause with events running.
bool spin(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Stops the clock at the first paint of a watched widget's window.
class FirstPaint : public QObject {
public:
    // Stays at -1 until a paint arrives, so a wait that times out prints as -0.00 ms.
    qint64 elapsedNs = -1;
    QElapsedTimer clock;
    bool eventFilter(QObject*, QEvent* event) override {
        // A filter sees the event before the widget does, so the reading marks the paint's
        // arrival. Later paints leave it alone, and returning false lets the widget draw as usual.
        if (event->type() == QEvent::Paint && elapsedNs < 0) elapsedNs = clock.nsecsElapsed();
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Declared first so that the folder outlives everything using it. The variables are set before
    // the application object exists, so paths looked up from then on, and the child processes, use
    // this home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);

    // 50 listeners named "node", each in a folder of its own.
    QFile::link("/usr/bin/python3", home.path() + "/node");
    QProcess listeners;
    listeners.setWorkingDirectory(home.path());
    // The parent forks one child per listener. Each binds port 0, so the kernel picks a free port,
    // and prints it only once it is listening. The parent's SIGTERM handler kills the children.
    listeners.start(home.path() + "/node",
                    {"-c", "import os,signal,socket,time\n"
                           "kids = []\n"
                           "for i in range(" + QString::number(kCount) + "):\n"
                           "  os.makedirs('srv%d' % i, exist_ok=True)\n"
                           "  pid = os.fork()\n"
                           "  if pid == 0:\n"
                           "    os.chdir('srv%d' % i); s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(5)\n"
                           "    print(s.getsockname()[1], flush=True); time.sleep(3600); os._exit(0)\n"
                           "  kids.append(pid)\n"
                           "def stop(*_):\n"
                           "  for k in kids: os.kill(k, signal.SIGKILL)\n"
                           "  os._exit(0)\n"
                           "signal.signal(signal.SIGTERM, stop)\n"
                           "while True: time.sleep(3600)\n"});
    QByteArray ports;
    spin([&] {
        ports += listeners.readAllStandardOutput();
        // One line per listener, so 50 newlines mean all the ports are open. The port numbers
        // themselves aren't used.
        return ports.count('\n') >= kCount;
    }, 10000);

    FeatureFactory factory;
    AppState state(factory, Platform{}, false);
    QList<Project> projects;
    for (int i = 0; i < kCount; ++i) {
        Project p;
        p.id = QUuid::createUuid();
        p.name = QString("project-%1").arg(i);
        // The listeners run in srv0 to srv49, outside these project folders.
        p.path = home.path() + QString("/projects/p%1").arg(i);
        p.port = 20000 + i;
        projects << p;
    }
    state.features().projects.hub->setProjects(projects);
    state.features().projects.processes->scanActivePorts();
    // Waits for the scan to end as well as for the count, so that it doesn't run into the timings
    // below.
    spin([&] { return state.features().projects.processes->devProcesses().size() >= kCount && !state.features().projects.processes->isScanning(); }, 30000);
    std::printf("listeners found by the scan: %lld, unassigned: %lld, projects: %lld\n",
                qlonglong(state.features().projects.processes->devProcesses().size()), qlonglong(state.features().projects.hub->unassignedDevProcesses().size()),
                qlonglong(state.features().projects.hub->projects().size()));

    StatusMenuController controller;
    controller.install(state.panelModel());

    // One scan's status refresh on the main thread: the hub's sync and derived values, then the tray item.
    QElapsedTimer t;
    const int rounds = 200;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        // Raising the signal by hand replays what follows a scan without the cost of scanning. The
        // total is averaged over 200 rounds.
        emit state.features().projects.processes->scanCompleted();
        controller.updateStatusItem();
        (void)state.features().projects.hub->menuBarTitle();
    }
    std::printf("status refresh (sync + title + tray item): %.3f ms per scan (goal < 5 ms)\n",
                t.nsecsElapsed() / 1e6 / rounds);

    for (int round = 0; round < 3; ++round) {
        FirstPaint paint;
        // Started before the toggle, so the work of opening the panel counts too.
        paint.clock.start();
        controller.toggle();
        controller.panel()->installEventFilter(&paint);
        spin([&] { return paint.elapsedNs >= 0; }, 5000);
        std::printf("click to first painted frame: %.2f ms (goal < 150 ms)\n", paint.elapsedNs / 1e6);

        FirstPaint page;
        auto* row = controller.content()->findChild<QToolButton*>("localhostRow");
        page.clock.start();
        row->click();
        spin([&] {
            // Looked up on each poll, so it doesn't matter whether the page exists as soon as the
            // click returns. The property keeps the filter from being installed again on later
            // polls.
            auto* panel = controller.content()->findChild<ProcessManagerPanel*>();
            if (panel && !panel->property("watched").toBool()) {
                panel->setProperty("watched", true);
                panel->installEventFilter(&page);
            }
            return page.elapsedNs >= 0;
        }, 5000);
        std::printf("localhost row to the page's first frame (%lld entries): %.2f ms\n",
                    qlonglong(controller.content()->findChild<ProcessManagerPanel*>()->entries().size()), page.elapsedNs / 1e6);
        controller.hide();
        // Lets events left over from hiding run before the next round starts its clock.
        spin([] { return false; }, 50);
    }

    // The counter is cumulative, so only the difference from here on belongs to the idle scans.
    const int before = controller.statusItemUpdates();
    for (int i = 0; i < 30; ++i) {
        state.features().projects.processes->scanActivePorts();
        spin([&] { return !state.features().projects.processes->isScanning(); }, 10000);
    }
    // Gives updates queued by the last scan time to arrive before the counter is read.
    spin([] { return false; }, 50);
    std::printf("tray item updates across 30 idle scans: %d\n", controller.statusItemUpdates() - before);

    controller.stop();
    // Sends SIGTERM, which the script turns into killing its children. Without that they would
    // sleep on for up to an hour with their ports open.
    listeners.terminate();
    listeners.waitForFinished(5000);
    return 0;
}
