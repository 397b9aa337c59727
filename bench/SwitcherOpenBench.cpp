// From the switcher shortcut's press to the first painted frame of its panel, with 60 windows
// of 12 applications already in the cache (the list shown first never waits for a window read).
// Run it on a display (Xvfb and openbox will do):
//   tests/support/run-test.sh --display -- build/bench/SwitcherOpenBench
// Prints the median and the worst of 50 openings, first opening apart. Goal: under 50 ms.
#include "core/HotKeyManager.h"
#include "windows/AccessibilityWindows.h"
#include "windows/switcher/InertSystemShortcutInterceptor.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"
#include "windows/switcher/views/SwitcherPanelWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs the real switcher manager and panel over a made-up window layer, DeskWindows, so the
// figures don't depend on what the display happens to show. main() hands the manager its services,
// processes events while the cache fills, then opens and hides the panel 51 times. PaintWatch,
// installed on the panel as an event filter, ends the wait at a paint event. The order within a
// round matters: clear the flag, start the timer, open, wait, hide, then let things settle before
// the next round.
constexpr int kRounds = 50;

// A developer's desktop: editors and terminals with many windows, a few others.
struct App {
    const char* name;
    const char* title;
    int windows;
};
// The window counts add up to 60 over 12 rows, numbers that the last printf states as fixed text,
// so a changed row needs a changed text too.
constexpr App kDesk[] = {
    {"Visual Studio Code", "ProcessManager.cpp — tolvane", 9}, {"Terminal", "dev@box: ~/src/tolvane/build", 12},
    {"Firefox", "localhost:3000 — Mozilla Firefox", 8},       {"Chromium", "Pull request #412 · tolvane", 6},
    {"Slack", "Slack | #backend | Acme", 1},                  {"IntelliJ IDEA", "api-server – UserController.kt", 5},
    {"Kate", "notes.md — Kate", 4},                           {"Files", "src", 3},
    {"Document Viewer", "rfc9110.pdf — HTTP Semantics", 3},   {"Thunderbird", "Inbox - dev@example.com", 2},
    {"DBeaver", "DBeaver 23.0 - orders", 4},                  {"Meld", "Meld: ProcessManager.cpp", 3},
};

// The window layer of that desktop; a read takes as long as a real one over many clients.
class DeskWindows : public AccessibilityWindows {
public:
    // Pids go up by 37 from 4000, while window numbers run on across applications. Terminal, the
    // second row, gets pid 4037, and its first window is 0x200000A, after the nine of the first
    // row.
    DeskWindows() {
        qint32 pid = 4000;
        quint64 window = 0x2000001;
        for (const App& app : kDesk) {
            apps.append({pid, app.name, QString(app.name).toLower()});
            for (int i = 0; i < app.windows; ++i) {
                SwitchableWindow w;
                w.pid = pid;
                w.window = window;
                // Pid and window number in decimal, 4000-33554433 for the first window. The
                // increment comes after w.window took the same number, so the two agree.
                w.id = QStringLiteral("%1-%2").arg(pid).arg(window++);
                w.appName = app.name;
                w.title = QStringLiteral("%1 (%2)").arg(app.title).arg(i + 1);
                listed.append(w);
            }
            pid += 37;
        }
    }
    // Answers in the order of forApps and reports one application's windows before gathering the
    // next; an application without windows is reported with an empty list. The flags and the
    // cancel check have no effect here.
    QList<SwitchableWindow> windows(const QList<RunningAppDescriptor>& forApps, bool, bool,
                                    const ApplicationCallback& onApplication, const Cancelled&) override {
        // Blocks the calling thread, so an opening that waited for a read would show at least
        // these 40 ms in its time.
        QThread::msleep(40);
        QList<SwitchableWindow> out;
        for (const RunningAppDescriptor& app : forApps) {
            QList<SwitchableWindow> own;
            for (const SwitchableWindow& w : listed)
                if (w.pid == app.pid) own.append(w);
            if (onApplication) onApplication(app.pid, own);
            out += own;
        }
        return out;
    }
    QList<SwitchableWindow> tabs(const SwitchableWindow&) override { return {}; }
    QList<RunningAppDescriptor> runningApplications() override { return apps; }
    std::optional<QString> focusedWindowID() override { return listed.first().id; }
    std::optional<SnapWindowMetadata> metadata(WindowElement) const override { return std::nullopt; }
    QFuture<bool> beginActivation(const SwitchableWindow&) override { return QtFuture::makeReadyFuture(true); }
    void cancelPendingActivation() override {}
    std::optional<QRect> frame(WindowElement) const override { return std::nullopt; }

    QList<RunningAppDescriptor> apps;
    QList<SwitchableWindow> listed;
};

class PaintWatch : public QObject {
public:
    bool painted = false;
    // Returning false lets the event go on to the panel, which then paints as usual. The flag is
    // set before that painting, but the waiting loop looks at it after processEvents() returns, so
    // the painting is part of the time.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    DeskWindows desk;
    HotKeyManager hotKeys(nullptr);
    // Not an owner: makePanel points it at the window it hands to the manager, and it stays null
    // until then.
    SwitcherPanelWindow* panel = nullptr;
    LiveWindowSwitcherManager::Services services;
    services.windows = &desk;
    services.hotKeys = &hotKeys;
    services.interceptor = std::make_unique<InertSystemShortcutInterceptor>();
    services.trusted = [] { return true; };
    services.makePanel = [&](LiveWindowSwitcherManager& m) -> std::unique_ptr<SwitcherPanelHost> {
        auto window = std::make_unique<SwitcherPanelWindow>(m.session());
        panel = window.get();
        return window;
    };
    // desk and hotKeys are passed as plain pointers and must outlive the manager, hence their
    // place above it.
    LiveWindowSwitcherManager switcher(std::move(services));
    switcher.shortcuts().setPreferSystemShortcut(false);  // registers and warms the cache
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 10);

    PaintWatch watch;
    const VaneShortcut shortcut{48, 0x800};
    std::vector<double> times;
    // Round 0 is printed by itself and kept out of the median, which leaves kRounds values in
    // times.
    for (int round = 0; round <= kRounds; ++round) {
        if (panel) panel->installEventFilter(&watch);
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        switcher.open(false, false, std::nullopt, std::nullopt, false, &shortcut, {});
        // A panel made inside open() was still null at the call above, so the filter is installed
        // again here. For a panel that already has it, Qt moves the filter instead of adding a
        // second one.
        if (panel) panel->installEventFilter(&watch);
        while (!watch.painted && timer.elapsed() < 2000) app.processEvents(QEventLoop::AllEvents, 1);
        // A round without a paint gives up after 2 s and counts with that time.
        const double ms = timer.nsecsElapsed() / 1e6;
        if (round > 0) times.push_back(ms);
        else std::printf("first opening (panel built): %.1f ms\n", ms);
        switcher.session().hide();
        // 80 ms is twice the length of a window read, which gives a read begun by this opening
        // time to end outside the next round's timing.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 80) app.processEvents(QEventLoop::AllEvents, 10);
    }
    std::sort(times.begin(), times.end());
    // With 50 sorted values the median is times[25], the upper of the two middle ones.
    std::printf("press to first painted frame, 60 windows of 12 applications, %d openings: median %.1f ms, worst "
                "%.1f ms (goal: under 50 ms)\n",
                kRounds, times[times.size() / 2], times.back());
    return 0;
}
