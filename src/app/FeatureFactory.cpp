/*
 * Builds the feature objects by taking services from Platform::current() and handing them to a
 * live implementation, or by returning an inert one where a service it tests for is null or
 * unavailable. That choice is made once, at the call, so an object made inert stays inert if the
 * service turns up later. The makers share one piece of state: makeQuitProtectionManager() leaves
 * its preferences in m_quitPreferences for makeQuitProtectionPreferences() to hand out, so those
 * two depend on their order. Slow work goes through the pool helpers at the top, which bring its
 * result back to the main thread. Several callbacks capture raw platform pointers, so the
 * platform's services must outlive the features.
 */
#include "app/FeatureFactory.h"
#include "app/TolvaneApp.h"

#include "agents/LiveAIAgentMonitor.h"
#include "cleanup/LiveDiskCleanupManager.h"
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/InertClipboardExtras.h"
#include "clipboard/InertClipboardManager.h"
#include "clipboard/LiveClipboardExtras.h"
#include "clipboard/LiveClipboardManager.h"
#include "tray/DevelopmentPanelController.h"
#include "projects/LocalProjectTaskRunner.h"
#include "quit/InertQuitProtectionPreferences.h"
#include "quit/LiveQuitProtectionManager.h"
#include "quit/LiveQuitProtectionPreferences.h"
#include "quit/views/QuitCapsuleWindow.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "servers/ProcessManager.h"
#include "system/cleaning/views/CleaningWindows.h"
#include "system/cleaning/LiveKeyboardCleanManager.h"
#include "platform/KeyboardGrab.h"
#include "platform/UserNotifications.h"
#include "system/keepawake/LiveSleepPreventer.h"
#include "system/power/LiveBatteryVane.h"
#include "system/power/LiveSystemHealthNotifier.h"
#include "ssh/LiveSSHManager.h"
#include "system/dimming/views/DimOverlayWindows.h"
#include "system/dimming/OverlayDisplayDimmer.h"
#include "windows/InertAccessibilityWindows.h"
#include "windows/LiveAccessibilityWindows.h"
#include "platform/WindowServer.h"
#include "windows/companion/InertSnapCompanionController.h"
#include "windows/companion/LiveSnapCompanionController.h"
#include "windows/companion/views/SnapCompanionPanel.h"
#include "platform/OnScreenWindows.h"
#include "windows/layouts/InertWindowManager.h"
#include "windows/layouts/LiveWindowManager.h"
#include "windows/layouts/views/SnapPreviewWindow.h"
#include "platform/DisplayScreens.h"
#include "platform/PointerWatch.h"
#include <QElapsedTimer>
#include <QThreadPool>
#include "windows/switcher/InertWindowSwitcherManager.h"
#include "core/HotKeyManager.h"
#include "platform/HotKeys.h"
#include "platform/KeyTap.h"
#include "platform/QuitKeys.h"
#include "windows/switcher/InertSystemShortcutInterceptor.h"
#include "windows/switcher/LiveSystemShortcutInterceptor.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"
#include "windows/switcher/views/SwitcherPanelWindow.h"
#include "windows/switcher/views/WindowSwitcherView.h"
#include "agents/views/AIAgentsSwitcherCard.h"
#include "ui/QuitProtectionHUD.h"

#include <QApplication>
#include <QCursor>

#include <QDir>

namespace {

// Counts milliseconds from its own first call: that call answers about 0, and one made 1.5 s later
// about 1500. The window manager and the snap companion are both given this function, so their
// times share one origin and can be compared.
qint64 monotonicMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Runs `work` on the thread pool and what it returns on the main thread.
void runOnPoolThenFinishOnMain(QThreadPool* pool, std::function<std::function<void()>()> work) {
    // Two stages: work runs on a pool thread and must not touch widgets, while the function it
    // returns may, since that one runs on the main thread. The result is invoked unchecked, so
    // work has to return a callable function even when there is nothing left to finish.
    pool->start([work = std::move(work)] {
        std::function<void()> finish = work();
        // Queued on the application object, not on the feature that asked, so the function runs
        // when the main event loop next gets to it. The feature may be gone by then, and the
        // function has to allow for that.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(finish), Qt::QueuedConnection);
    });
}
void runThenFinishOnMain(std::function<std::function<void()>()> work) {
    runOnPoolThenFinishOnMain(QThreadPool::globalInstance(), std::move(work));
}

}  // namespace

// Both are defined here and not in the header, where QuitProtectionPreferences is just a forward
// declaration: the unique_ptr member needs the complete type to destroy what it holds.
FeatureFactory::FeatureFactory() = default;
FeatureFactory::~FeatureFactory() = default;

std::unique_ptr<ProcessManager> FeatureFactory::makeProcessManager() {
    return std::make_unique<ProcessManager>();
}

std::unique_ptr<KeyboardCleanManager> FeatureFactory::makeKeyboardCleanManager() {
    const Platform& platform = Platform::current();
    LiveKeyboardCleanManager::Services services;
    services.grab = platform.keyboardGrab;
    services.hotKeys = &HotKeyManager::shared();
    services.notifications = platform.notifications;
    // The services own the cover windows through a unique_ptr, which makes the struct move-only;
    // hence the std::move below.
    services.covers = std::make_unique<CleaningWindows>();
    return std::make_unique<LiveKeyboardCleanManager>(std::move(services));
}

std::unique_ptr<WindowManager> FeatureFactory::makeWindowManager() {
    const Platform& platform = Platform::current();
    // Null is tested before isAvailable(), and both cases end alike: callers get an object in
    // either case and need no null check of their own.
    if (!platform.windows || !platform.windows->isAvailable()) return std::make_unique<InertWindowManager>();
    LiveWindowManager::Services services;
    // The development preview reads and stores nothing.
    const bool preview = TolvaneApp::computeIsDevelopment(QCoreApplication::arguments(), qgetenv("TOLVANE_DEV_UI"),
                                                          qEnvironmentVariableIsSet("TOLVANE_DEV_UI"));
    // This maker is given no preview flag, so it works one out from the arguments and
    // TOLVANE_DEV_UI, while makeDiskCleanupManager() is told by its caller. Both pass the answer
    // on as null defaults.
    services.defaults = preview ? nullptr : platform.defaults;
    services.windows = platform.windows;
    services.screens = platform.screens;
    services.hotKeys = &HotKeyManager::shared();
    PointerWatch* pointer = PointerWatch::installed();
    // A watch that is installed but not available is passed as null, so the manager has one form
    // of absence to handle.
    services.pointer = pointer && pointer->isAvailable() ? pointer : nullptr;
    const DisplayScreens* displays = platform.displays;
    services.makePreview = [displays]() -> std::unique_ptr<SnapPreview> {
        return std::make_unique<SnapPreviewWindow>(displays);
    };
    services.ownPid = qint32(QCoreApplication::applicationPid());
    services.now = monotonicMs;
    // Every move of another application's window waits for the window manager's answer (2 s at
    // most): on threads of their own, never holding the shared pool's from the rest of the program.
    // The pool goes with the manager, waiting for the moves under way.
    auto moves = std::make_shared<QThreadPool>();
    // Four moves run at once and further ones queue. If nine windows each used up the full 2 s,
    // they would take three rounds, about 6 s.
    moves->setMaxThreadCount(4);
    // The pool is held by shared_ptr because std::function needs a copyable capture and
    // QThreadPool is not copyable. When the last copy of this callback goes, the pool's destructor
    // waits for its running tasks.
    services.background = [moves](std::function<std::function<void()>()> work) {
        runOnPoolThenFinishOnMain(moves.get(), std::move(work));
    };
    return std::make_unique<LiveWindowManager>(std::move(services));
}

std::unique_ptr<WindowSwitcherManager> FeatureFactory::makeWindowSwitcherManager() {
    const Platform& platform = Platform::current();
    WindowServer* server = platform.windows;
    if (!server || !server->isAvailable()) return std::make_unique<InertWindowSwitcherManager>(platform.defaults);
    LiveWindowSwitcherManager::Services services;
    // Goes through the virtual maker, so a subclass that overrides it supplies the switcher's
    // windows too. The switcher owns this instance; a separate call to the maker gives a separate
    // object.
    services.ownedWindows = makeAccessibilityWindows();
    services.windowServer = server;
    services.defaults = platform.defaults;
    if (platform.keyTap) {
        HotKeys* hotKeys = platform.hotKeys;
        // The interceptor gets callbacks and not values, because hot-key availability, recording
        // and suspension can change while it lives. Each is read afresh when asked.
        services.interceptor = std::make_unique<LiveSystemShortcutInterceptor>(
            platform.keyTap, [hotKeys] { return hotKeys && hotKeys->isAvailable(); },
            [] { return HotKeyManager::shared().recording() || HotKeyManager::shared().suspended(); });
    } else {
        services.interceptor = std::make_unique<InertSystemShortcutInterceptor>();
    }
    services.trusted = [server] { return server->isTrusted(); };
    // The agent monitor is read from the switcher when the panel is made, not when the switcher is
    // built. It has to be set by then: otherwise the card factory stays empty and the panel is
    // made without one.
    services.makePanel = [](LiveWindowSwitcherManager& switcher) -> std::unique_ptr<SwitcherPanelHost> {
        SwitcherPanelWindow::CardFactory card;
        if (AIAgentMonitor* monitor = switcher.agentMonitor)
            card = [monitor](QWidget* parent) -> QWidget* {
                return new AIAgentsSwitcherCard(*monitor, WindowSwitcherView::glassEnabled(), nullptr, parent);
            };
        return std::make_unique<SwitcherPanelWindow>(switcher.session(), SwitcherPanelWindow::ContentFactory{},
                                                     std::move(card), &switcher.shortcuts().hotKeys());
    };
    // Goes to the window server by a static call, so quitting an application does not depend on
    // which kind of object makeAccessibilityWindows() returned.
    services.quitApplication = [server](ApplicationKey application) {
        return LiveAccessibilityWindows::closeApplication(*server, application);
    };
    return std::make_unique<LiveWindowSwitcherManager>(std::move(services));
}

std::unique_ptr<DiskCleanupManager> FeatureFactory::makeDiskCleanupManager(bool isDevelopmentPreview) {
    Defaults* defaults = isDevelopmentPreview ? nullptr : Platform::current().defaults;
    return std::make_unique<LiveDiskCleanupManager>(LiveDiskCleanupManager::Services::system(defaults));
}

std::unique_ptr<ClipboardBrowser> FeatureFactory::makeClipboardBrowser() {
    // The pointer position is taken once, at this moment; later movement does not change the value
    // passed in.
    return std::make_unique<ClipboardBrowser>(QCursor::pos());
}

std::unique_ptr<DisplayDimmer> FeatureFactory::makeDisplayDimmer() {
    const Platform& platform = Platform::current();
    auto dimmer = std::make_unique<OverlayDisplayDimmer>(platform.defaults, platform.displays,
                                                         std::make_unique<DimOverlayWindows>());
    dimmer->setGammaRamps(platform.gammaRamps);
    // Passed without the availability test the other makers apply, so the dimmer can receive a
    // null or unavailable window server here.
    dimmer->setStackingSource(platform.windows);
    return dimmer;
}

std::unique_ptr<SleepPreventer> FeatureFactory::makeSleepPreventer() {
    return std::make_unique<LiveSleepPreventer>(LiveSleepPreventer::Services::system());
}

std::unique_ptr<SSHManager> FeatureFactory::makeSSHManager() {
    return std::make_unique<LiveSSHManager>(LiveSSHManager::Services::system(Platform::current().terminal));
}

std::unique_ptr<SnapCompanionController> FeatureFactory::makeSnapCompanionController() {
    const Platform& platform = Platform::current();
    if (!platform.windows || !platform.windows->isAvailable()) return std::make_unique<InertSnapCompanionController>();
    LiveSnapCompanionController::Services services;
    services.windows = platform.windows;
    // The on-screen list is a second interface that the window server object may also implement.
    // Where it does not, the cast gives null and the controller is still made.
    services.onScreen = dynamic_cast<const OnScreenWindows*>(platform.windows);
    services.access = makeAccessibilityWindows();
    services.screens = platform.screens;
    PointerWatch* pointer = PointerWatch::installed();
    services.pointer = pointer && pointer->isAvailable() ? pointer : nullptr;
    // A second watch for clicks, apart from the installed one above, which the window manager is
    // given as well.
    services.clicks = PointerWatch::makeSeparate();
    services.defaults = platform.defaults;
    services.ownPid = qint32(QCoreApplication::applicationPid());
    services.now = monotonicMs;
    // Uses the global thread pool, unlike the private one in makeWindowManager(), so work that
    // waits long here takes a thread from other users of that pool.
    services.background = runThenFinishOnMain;
    // Asked at each opening: a compositor may have come or gone since.
    const DisplayScreens* displays = platform.displays;
    services.makePanel =
        [displays](LiveSnapCompanionController& controller) -> std::unique_ptr<SnapCompanionPanelHost> {
        return std::make_unique<SnapCompanionPanel>(controller, SnapCompanionView::IconProvider{},
                                                    displays && displays->overlaysBlend(), &HotKeyManager::shared());
    };
    return std::make_unique<LiveSnapCompanionController>(std::move(services));
}

std::unique_ptr<ClipboardManager> FeatureFactory::makeClipboardManager(int maxItems,
                                                                      bool isDevelopmentPreview,
                                                                      bool startImmediately) {
    const Platform& platform = Platform::current();
    // Either service missing gives the inert manager. makeClipboardExtras() asks for the
    // pasteboard alone, so with a pasteboard but no image codec the live extras run beside an
    // inert manager.
    if (!platform.pasteboard || !platform.imageCodec) return std::make_unique<InertClipboardManager>();
    return std::make_unique<LiveClipboardManager>(
        LiveClipboardManager::Services{platform.pasteboard, platform.imageCodec, platform.desktopWindows,
                                       platform.defaults, Paths::appSupportDir(), QDir::tempPath()},
        maxItems, isDevelopmentPreview, startImmediately);
}

std::unique_ptr<BatteryVane> FeatureFactory::makeBatteryVane(const VaneSettings& settings) {
    return std::make_unique<LiveBatteryVane>(settings, LiveBatteryVane::Services::system());
}

std::unique_ptr<AccessibilityWindows> FeatureFactory::makeAccessibilityWindows() {
    const Platform& platform = Platform::current();
    if (!platform.windows || !platform.windows->isAvailable()) return std::make_unique<InertAccessibilityWindows>();
    // The window server is taken by reference, so the null test above must come before this
    // dereference.
    return std::make_unique<LiveAccessibilityWindows>(*platform.windows, platform.applications,
                                                      LiveAccessibilityWindows::Pause{},
                                                      LiveAccessibilityWindows::ProcessAlive{},
                                                      platform.accessibleTree);
}

std::unique_ptr<ProjectTaskRunner> FeatureFactory::makeProjectTaskRunner() {
    return std::make_unique<LocalProjectTaskRunner>();
}

std::unique_ptr<AIAgentMonitor> FeatureFactory::makeAIAgentMonitor() {
    const Platform& platform = Platform::current();
    auto monitor = std::make_unique<LiveAIAgentMonitor>(LiveAIAgentMonitor::Services::system(
        platform.defaults, platform.notifications, [] { QApplication::beep(); }));
    // The finished-turn banner is the capsule, made at the first announcement and shown while the
    // monitor's announcer publishes one.
    AgentTurnAnnouncer* source = &monitor->announcer();
    // The outer shared_ptr lets the slot, whose captures are const, fill in the inner unique_ptr
    // at the first banner. After this function returns, the connection holds the last reference,
    // so the capsule goes when the connection does.
    auto capsule = std::make_shared<std::unique_ptr<QuitProtectionHUD>>();
    const DisplayScreens* displays = platform.displays;
    // The announcer is both sender and context, so the connection ends with it and the slot never
    // runs on a destroyed source.
    QObject::connect(source, &AgentTurnAnnouncer::bannerChanged, source, [source, capsule, displays] {
        const auto& banner = source->banner();
        // An empty banner means the announcement is over. The capsule is hidden and kept for the
        // next one; if none was made yet, none is made just to be hidden.
        if (!banner) {
            if (*capsule) (*capsule)->hide();
            return;
        }
        if (!*capsule) *capsule = std::make_unique<QuitProtectionHUD>(displays);
        (*capsule)->show(banner->title, banner->text);
    });
    return monitor;
}

std::unique_ptr<QuitProtectionManager> FeatureFactory::makeQuitProtectionManager() {
    // The hub asks for the manager first; the preferences it reads are made with it and handed
    // out by the next call.
    const Platform& platform = Platform::current();
    auto preferences = std::make_unique<LiveQuitProtectionPreferences>(platform.defaults);
    // The quit keys leave what another client holds as every grab of the program does.
    if (platform.quitKeys) platform.quitKeys->useHeldCombinations(HotKeyManager::shared().heldCombinations());
    // The manager is given a reference to the preferences, not ownership. Moving the unique_ptr
    // below leaves the object at its address, so the reference stays good, but whoever collects
    // the preferences must keep them alive as long as the manager uses them.
    auto manager = std::make_unique<LiveQuitProtectionManager>(*preferences, platform.quitKeys,
                                                               std::make_unique<QuitCapsuleWindow>(platform.displays));
    // Calling this maker again replaces preferences still waiting here and destroys them, so they
    // have to be collected before another manager is made.
    m_quitPreferences = std::move(preferences);
    return manager;
}

std::unique_ptr<QuitProtectionPreferences> FeatureFactory::makeQuitProtectionPreferences() {
    // The move empties the member. The first call after the manager is made gets the live
    // preferences; a second call, or one made before the manager, gets inert ones.
    if (m_quitPreferences) return std::move(m_quitPreferences);
    return std::make_unique<InertQuitProtectionPreferences>();
}

std::unique_ptr<ClipboardExtras> FeatureFactory::makeClipboardExtras() {
    const Platform& platform = Platform::current();
    // The window, paste-key and session services are not tested here, so a missing one does not
    // make the extras inert.
    if (!platform.pasteboard) return std::make_unique<InertClipboardExtras>();
    return std::make_unique<LiveClipboardExtras>(LiveClipboardExtras::Services{
        platform.pasteboard, platform.desktopWindows, platform.pasteKeys, platform.sessionEvents,
        platform.defaults, Clock::system()});
}

std::unique_ptr<SystemHealthNotifier> FeatureFactory::makeSystemHealthNotifier() {
    return std::make_unique<LiveSystemHealthNotifier>(LiveSystemHealthNotifier::Services::system());
}

std::unique_ptr<DevelopmentWindowController> FeatureFactory::makeDevelopmentWindowController() {
    return std::make_unique<DevelopmentPanelController>();
}
