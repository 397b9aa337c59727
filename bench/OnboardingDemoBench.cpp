// The processor time the wizard's demonstrations take while their page stands open and nobody
// touches it: each scene runs on its stage in a window the size of the wizard's page, on the real
// clock, for a few seconds after it appeared. Run it on a display (Xvfb and openbox will do):
//   tests/support/run-test.sh --display -- build/bench/OnboardingDemoBench [seconds] [scene]
// Prints the share of one core each scene used. Goal: under 3 % of one core.
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/views/OnboardingScenes.h"
#include "onboarding/views/OnboardingMenuPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString g_only;

// Counts the scene's paint events, so a figure can be told apart as frames × cost per frame.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void measure(const char* name, const std::function<QWidget*()>& make, int seconds) {
    if (!g_only.isEmpty() && !QString::fromUtf8(name).startsWith(g_only)) return;
    QWidget page;
    page.resize(720, 420);
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(34, 20, 34, 20);
    box->addWidget(make());
    box->addStretch(1);
    PaintCounter counter;
    if (auto* scene = page.findChild<DemoScene*>()) scene->installEventFilter(&counter);
    page.show();
    // A real event loop: it sleeps between events as the program's own does.
    auto run = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Showing the page, the appear action and its animation are not idle time.
    run(1500);
    const double cpu0 = processSeconds();
    const int paints0 = counter.paints;
    QElapsedTimer wall;
    wall.start();
    run(seconds * 1000);
    const double cpu = processSeconds() - cpu0;
    const double share = cpu / (wall.elapsed() / 1000.0) * 100.0;
    const int paints = counter.paints - paints0;
    std::printf("%-22s %5.2f %% of one core over %d s, %4.1f frames/s, %6.0f us per frame\n", name, share, seconds,
                paints / (wall.elapsed() / 1000.0), paints ? cpu * 1e6 / paints : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // A second argument measures only the scenes whose name starts with it.
    if (argc > 2) g_only = QString::fromUtf8(argv[2]);
    std::printf("Idle CPU while a demonstration page is shown (goal: under 3 %%)\n");
    measure("welcome", [] { return WelcomeScene::staged(); }, seconds);
    measure("switcher, horizontal", [] {
        return SwitcherScene::staged(new SwitcherScene(WindowSwitcherLayout::horizontal, QString::fromUtf8("⌘Tab"),
                                                       OnboardingDesign::switcherItems()));
    }, seconds);
    measure("switcher, vertical", [] {
        return SwitcherScene::staged(new SwitcherScene(WindowSwitcherLayout::vertical, QString::fromUtf8("⌥⇧Space"),
                                                       OnboardingDesign::switcherItems()));
    }, seconds);
    measure("windows", [] { return WindowsScene::staged(); }, seconds);
    measure("clipboard", [] { return ClipboardScene::staged(new ClipboardScene(false)); }, seconds);
    measure("agents", [] {
        return AgentsScene::staged(new AgentsScene({AIAgentKind::Claude, AIAgentKind::Codex}));
    }, seconds);
    measure("keep awake", [] { return AwakeScene::staged(); }, seconds);
    measure("developer", [] { return DeveloperScene::staged(); }, seconds);
    measure("cleanup", [] { return CleanupScene::staged(); }, seconds);
    measure("ready", [] { return ReadyScene::staged(); }, seconds);
    measure("menu preview", [] {
        auto* preview = new OnboardingMenuPreview;
        MenuPreviewInput input;
        input.showSystemStats = true;
        input.collectSystemMetrics = true;
        input.metrics = SystemMetrics{};
        input.metrics->cpuPercent = 23;
        input.metrics->ramPhysicalPercent = 78;
        input.metrics->diskPercent = 91;
        input.activeServerCount = 2;
        input.agentKinds = {AIAgentKind::Claude, AIAgentKind::Codex};
        preview->setInput(input);
        return new OnboardingStage(std::nullopt, false, preview);
    }, seconds);
    // Not idle: the cost of the preview's spring, a module switched on or off every second.
    measure("menu preview moving", [] {
        auto* preview = new OnboardingMenuPreview;
        MenuPreviewInput input;
        input.agentKinds = {AIAgentKind::Claude, AIAgentKind::Codex};
        preview->setInput(input);
        auto* flip = new QTimer(preview);
        QObject::connect(flip, &QTimer::timeout, preview, [preview] {
            MenuPreviewInput next = preview->input();
            next.configuration.localhost = !next.configuration.localhost;
            preview->setInput(next);
        });
        flip->start(1000);
        return new OnboardingStage(std::nullopt, false, preview);
    }, seconds);
    return 0;
}
