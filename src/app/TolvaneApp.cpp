#include "app/TolvaneApp.h"

#include "ui/AccessibleControls.h"
#include "ui/KeyboardActivation.h"
#include "ui/WheelGuard.h"
#include "app/AppState.h"
#include "app/CommandLine.h"
#include "app/FeatureFactory.h"
#include "core/Localization.h"
#include "core/QtTranslations.h"
#include "app/SingleInstanceLock.h"
#include "tray/StatusMenuController.h"
#include "platform/DisplayCheck.h"
#include "platform/DistributedCenter.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/SessionBusCheck.h"
#include "platform/linux/LinuxPlatform.h"
#include "tray/DevelopmentWindowController.h"
#include "projects/ProjectTaskRunner.h"
#include "app/VaneAppDelegate.h"
#include "ui/PlainText.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace TolvaneApp {
namespace {

// How long after the tray icon the clipboard quick panel's window is built.
constexpr int kPanelPrepareDelayMs = 2000;

int g_signalPipe[2] = {-1, -1};
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_before[std::size(kTerminationSignals)] = {};

void onTerminationSignal(int) {
    const int savedErrno = errno;  // the interrupted code may be about to read it
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) end the program through the
// delegate, so the will-terminate work (stopping project tasks, restoring lid sleep, removing
// overlays, ...) runs, whatever window or dialog is open. A SIGHUP ignored by whoever started it
// (nohup) stays ignored.
void installTerminationHandlers(QApplication& app, VaneAppDelegate& delegate) {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {}
        delegate.requestQuit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        if (sigaction(kTerminationSignals[i], nullptr, &g_before[i]) != 0) continue;
        if (kTerminationSignals[i] == SIGHUP && g_before[i].sa_handler == SIG_IGN) continue;
        sigaction(kTerminationSignals[i], &action, nullptr);
    }
}

// Once the event loop has ended nobody reads the pipe: a signal during the rest of the end (work
// still running on the thread pool) acts as it did before the start, so a second Ctrl+C ends a
// stalled end at once.
void restoreTerminationSignals() {
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
        sigaction(kTerminationSignals[i], &g_before[i], nullptr);
}

// The runner whose tasks an exit() from anywhere stops first; set only while run() has it.
std::atomic<ProjectTaskRunner*> g_tasksAtExit{nullptr};
// The message handler before ours, which writes every message.
QtMessageHandler g_earlierHandler = nullptr;

// Such an end comes while the pool's threads still work: destroying the statics under them reads
// freed memory, so once the tasks are stopped the process ends here.
[[noreturn]] void endWithTasksStopped(int status) {
    if (ProjectTaskRunner* runner = g_tasksAtExit.exchange(nullptr)) runner->stopAllNow();
    std::fflush(nullptr);
    ::_exit(status);
}

// The toolkit ends the process with exit(1) where the X connection is lost (its xcb plugin's
// event loop, and Xlib's I/O error handler), skipping the event loop's end and every quit of ours.
// exit() runs its handlers in reverse order of registration: every static made since the start
// would be destroyed, under running threads, before any handler of ours. Both places warn first,
// on the main thread: a warning there with the connection failed ends the process at once, the
// tasks stopped.
void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_earlierHandler(type, context, message);
    if (type != QtWarningMsg && type != QtCriticalMsg) return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread() && LinuxPlatform::displayConnectionLost())
        endWithTasksStopped(1);
}

// The second line, for an exit() that came without the warning: registered at run time, it runs
// before the statics the runner uses are destroyed, though after those made later.
void stopTasksAtExit(int status, void*) {
    if (g_tasksAtExit.load()) endWithTasksStopped(status);
}

// The command line's answer, in the terminal's language: help or a misuse ends the start here,
// before the instance gate. A run goes on (-1).
int answerCommandLine(const QStringList& arguments) {
    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    const bool isPolish = SystemInfoProvider::isSystemPolish();
    switch (parsed.outcome) {
    case CommandLine::Outcome::help:
        std::fputs(CommandLine::helpText(isPolish).toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    case CommandLine::Outcome::misuse:
        std::fputs(CommandLine::misuseText(parsed.offending, isPolish).toLocal8Bit().constData(), stderr);
        return CommandLine::kMisuseStatus;
    case CommandLine::Outcome::run:
        break;
    }
    return -1;
}

}  // namespace

bool computeIsDevelopment(const QStringList& arguments, const QByteArray& devUiVariable,
                          bool devUiVariableSet) {
    if (arguments.contains(QStringLiteral("--dev-ui"))) return true;
    return devUiVariableSet && devUiVariable == "1";
}

int run(int argc, char** argv) {
    // Help and a misuse need no display: answered before the application connects to one. The
    // toolkit's options are left for it to judge.
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    if (const int status = answerCommandLine(CommandLine::withoutToolkitOptions(given)); status >= 0) return status;
    // Without a display the toolkit aborts with a core file and advice that does not help: say it.
    const DisplayCheck::Outcome display =
        DisplayCheck::check(given, [](const char* name) { return qgetenv(name); }, DisplayCheck::systemProbes());
    if (!display.found) {
        std::fputs(CommandLine::noDisplayText(display.tried, SystemInfoProvider::isSystemPolish()).toLocal8Bit().constData(),
                   stderr);
        return CommandLine::kNoDisplayStatus;
    }

    // Before anything may reach for the bus: Qt's platform plugin does already.
    const bool hasSessionBus = SessionBusCheck::preventAutolaunch();

    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -display, …); the rest must be ours.
    if (const int status = answerCommandLine(app.arguments().mid(1)); status >= 0) return status;
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setDesktopFileName(QStringLiteral("tolvane"));
    app.setQuitOnLastWindowClosed(false);
    KeyboardActivation::install();
    AccessibleControls::install();
    WheelGuard::install();

    LinuxPlatform platform;
    // Qt's own dialogs and menus speak the interface language too.
    QtTranslations qtTexts(LocalizationManager::shared());
    // Work on the thread pool may use the platform's services; it ends before they go (the
    // application would wait for it only afterwards).
    struct PoolWork {
        ~PoolWork() { QThreadPool::globalInstance()->waitForDone(); }
    } poolWork;

    // Only one copy per user.
    static SingleInstanceLock lock;
    const QString lockPath = Paths::appSupportDir() + "/instance.lock";
    const auto outcome = lock.acquire(lockPath);
    if (outcome.result == SingleInstanceLock::Result::Failed) {
        QMessageBox alert(QMessageBox::Critical, locDirect("Nie można uruchomić Tolvane", "Unable to start Tolvane"),
                          locDirect("Nie można uruchomić Tolvane", "Unable to start Tolvane"));
        PlainText::setTexts(alert, locDirect("Nie można uruchomić Tolvane", "Unable to start Tolvane"),
                            locDirect("Nie udało się sprawdzić działającej instancji: ",
                                      "Failed to check running instance: ") +
                                outcome.errorDescription);
        alert.addButton(locDirect("Zamknij", "Close"), QMessageBox::AcceptRole);
        alert.exec();
        return 1;
    }
    // A bus of "disabled:" is none (set above where there was no bus).
    const QByteArray ownBus = hasSessionBus ? SessionBusCheck::address() : QByteArray();
    if (outcome.result == SingleInstanceLock::Result::HeldElsewhere) {
        // The running copy hears the request only on its own bus (a login through su or ssh has
        // another or none): where it cannot, say which copy runs where and how to reach it.
        const std::optional<SingleInstanceLock::Holder> holder = SingleInstanceLock::holder(lockPath);
        if (holder && !SessionBusCheck::sameBus(holder->busAddress, ownBus)) {
            std::fputs(CommandLine::unreachableText(holder->pid, holder->display, holder->busAddress,
                                                    QCoreApplication::applicationFilePath(),
                                                    SystemInfoProvider::isSystemPolish())
                           .toLocal8Bit()
                           .constData(),
                       stderr);
            return CommandLine::kUnreachableStatus;
        }
        if (DistributedCenter* center = Platform::current().distributed)
            center->post(QStringLiteral("tolvane.openPreferences"),
                         {{QStringLiteral("tab"), QStringLiteral("Window Switcher")},
                          {QString::fromLatin1(AppState::kReopenKey), true}});
        return 0;
    }
    lock.describe({qint64(::getpid()), qgetenv("DISPLAY"), ownBus});  // unwritten, a second start just posts

    const QStringList arguments = app.arguments();
    static const bool isDevelopment =
        computeIsDevelopment(arguments, qgetenv("TOLVANE_DEV_UI"), qEnvironmentVariableIsSet("TOLVANE_DEV_UI"));

    FeatureFactory factory;
    AppState state(factory, Platform::current(), isDevelopment);
    StatusMenuController statusMenu;
    // Every quit goes through the delegate, which lets project tasks end first.
    VaneAppDelegate delegate(*state.features().projects.tasks, state.features().developmentWindow);
    delegate.onWillTerminate = [&statusMenu] { statusMenu.stop(); };
    delegate.install();
    state.shouldHandleReopen = [&delegate](bool hasVisibleWindows) {
        return delegate.applicationShouldHandleReopen(hasVisibleWindows);
    };

    QTimer::singleShot(0, &state, [&] {
        state.startFeatureServices();
        if (isDevelopment) {
            state.features().developmentWindow->setState(state.panelModel());
            state.features().developmentWindow->showPanel(state.panelModel());
            state.showPreferencesWindow(PreferencesTab::windowManager);
            return;
        }
        statusMenu.install(state.panelModel());
        // Once the tray icon is up and the start has settled, not in its way.
        QTimer::singleShot(kPanelPrepareDelayMs, &state, [&state] { state.prepareClipboardPanel(); });
        if (arguments.contains(QStringLiteral("--onboarding"))) {
            state.showOnboardingWindow();
        } else if (state.settings().hasCompletedOnboarding) {
            if (arguments.contains(QStringLiteral("--settings")))
                state.showPreferencesWindow(PreferencesTab::windowSwitcher);
        } else {
            state.showOnboardingWindow();
        }
    });

    installTerminationHandlers(app, delegate);
    [[maybe_unused]] static const bool exitHookInstalled = ::on_exit(stopTasksAtExit, nullptr) == 0;
    g_tasksAtExit = state.features().projects.tasks;
    g_earlierHandler = qInstallMessageHandler(nullptr);  // known before ours can be called
    qInstallMessageHandler(onToolkitMessage);
    struct ExitHook {  // however run() is left, the runner goes with it
        ~ExitHook() {
            qInstallMessageHandler(g_earlierHandler);
            g_tasksAtExit = nullptr;
        }
    } exitHook;
    const int status = app.exec();
    // A quit that bypassed the delegate (QCoreApplication::exit) still leaves no task behind.
    if (state.features().projects.tasks->hasActiveTasks()) {
        bool finished = false;
        state.features().projects.tasks->shutdown([&finished](bool) { finished = true; });
        while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    restoreTerminationSignals();
    return status;
}

}  // namespace TolvaneApp
