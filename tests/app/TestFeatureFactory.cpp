/*
 * Runs the default engines through a hub's whole life in one scope: build, start, use, teardown.
 * Between use and teardown it checks that the calls left no false claim of an effect, such as a
 * dimmed display or prevented sleep. Some engines are handed raw pointers to others, so the order
 * of the locals matters: the one pointed to is declared first and destroyed last. The second test
 * checks the fake factory, whose fakes write to one common log, so that calls on different objects
 * can be compared in order.
 */
#include "app/FeatureFactory.h"

#include "quit/LiveQuitProtectionManager.h"
#include "agents/AIAgentMonitor.h"
#include "cleanup/DiskCleanupManager.h"
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/ClipboardExtras.h"
#include "clipboard/ClipboardManager.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingView.h"
#include "preferences/views/PreferencesView.h"
#include "tray/DevelopmentWindowController.h"
#include "projects/ProjectTaskRunner.h"
#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "servers/ProcessManager.h"
#include "ssh/SSHManager.h"
#include "support/FakeFeatureFactory.h"
#include "system/power/InertBatteryVane.h"
#include "system/dimming/DisplayDimmer.h"
#include "system/cleaning/KeyboardCleanManager.h"
#include "system/keepawake/SleepPreventer.h"
#include "system/power/SystemHealthNotifier.h"
#include "windows/AccessibilityWindows.h"
#include "windows/companion/SnapCompanionController.h"
#include "windows/layouts/WindowManager.h"
#include "windows/switcher/WindowSwitcherManager.h"

#include <gtest/gtest.h>

// The stand-ins are what the program runs on until each feature is built: every one must be
// made and driven through the calls the hub makes without harm.
TEST(FeatureFactory, DefaultsBuildAndTakeTheHubsCalls) {
    FeatureFactory factory;

    auto processManager = factory.makeProcessManager();
    auto keyboard = factory.makeKeyboardCleanManager();
    auto windows = factory.makeWindowManager();
    auto switcher = factory.makeWindowSwitcherManager();
    auto cleanup = factory.makeDiskCleanupManager(false);
    auto browser = factory.makeClipboardBrowser();
    auto dimmer = factory.makeDisplayDimmer();
    auto sleep = factory.makeSleepPreventer();
    auto ssh = factory.makeSSHManager();
    auto companion = factory.makeSnapCompanionController();
    auto clipboard = factory.makeClipboardManager(40, false, false);
    // Made with settings, which this test has no need of: the stand-in is what the factory gives.
    auto battery = std::make_unique<InertBatteryVane>();
    auto accessibility = factory.makeAccessibilityWindows();
    auto tasks = factory.makeProjectTaskRunner();
    auto agents = factory.makeAIAgentMonitor();
    auto quit = factory.makeQuitProtectionManager();
    auto quitPreferences = factory.makeQuitProtectionPreferences();
    auto extras = factory.makeClipboardExtras();
    auto health = factory.makeSystemHealthNotifier();
    auto development = factory.makeDevelopmentWindowController();

    cleanup->startTrashMonitorIfEnabled();
    quit->syncState();
    clipboard->configure(true, 40);
    clipboard->registerShortcut();
    // The extras get a plain pointer. The clipboard was declared earlier, so it outlives them at
    // the end of the test.
    extras->setManager(clipboard.get());
    extras->start();
    EXPECT_EQ(extras->manager(), clipboard.get());
    agents->setStarted(true);
    agents->restart();
    sleep->lid().start();
    // The flag is only an input to evaluate(): it reads back as true below, yet sleep is still not
    // being prevented.
    sleep->setServersRunning(true);
    sleep->evaluate();
    EXPECT_TRUE(sleep->serversRunning());
    switcher->registerShortcuts();
    switcher->open(true, false, QStringLiteral("1-2"), QStringLiteral("t"), true, nullptr, {});
    // The companion is given the window manager before that one has started, so it can't count on
    // a running manager here.
    companion->start(windows.get());
    windows->start();
    windows->setEnabled(true);
    dimmer->setDimLevel(0.5);
    battery->refreshNow();
    health->sendTestNotification(SystemAlertType::uptimeAndSwap, true);
    EXPECT_EQ(accessibility->frame(1), std::nullopt);
    development->showPanel(nullptr);

    // Nothing pretends to have happened.
    EXPECT_FALSE(windows->enabled());
    EXPECT_FALSE(sleep->isPreventingSleep());
    EXPECT_EQ(dimmer->dimLevel(), 0);
    EXPECT_FALSE(dimmer->hasExternalDisplay());
    EXPECT_FALSE(battery->hasSystemMetrics());
    EXPECT_EQ(battery->batteryStatus(), BatteryStatus{});
    EXPECT_TRUE(ssh->pinnedServers().isEmpty());
    // A fresh random id belongs to no project, so this also covers asking about an unknown one.
    EXPECT_FALSE(tasks->isBusy(QUuid::createUuid()));
    // The real preferences start on; with no key interceptor installed nothing is guarded.
    EXPECT_TRUE(quitPreferences->enabled());
    // isRunning() is reached through the concrete type, hence the cast. The ASSERT ends the test
    // on a wrong type before the null pointer could be used.
    auto* liveQuit = dynamic_cast<LiveQuitProtectionManager*>(quit.get());
    ASSERT_NE(liveQuit, nullptr);
    EXPECT_FALSE(liveQuit->isRunning());

    // Teardown as at termination.
    companion->stop();
    cleanup->stopTrashMonitor();
    switcher->systemShortcut().stop();
    clipboard->cleanupPreviewStorage();
    dimmer->cleanup();
    sleep->lid().restoreOnTermination();
    agents->teardown();
    // The manager never ran, as checked above, so stop() must also be harmless without a running
    // guard.
    quit->stop();

    // Building and destroying these views with null or empty arguments is the whole check. The
    // onboarding model is declared before its view because the view is built on it.
    PreferencesView preferences(nullptr, true);
    OnboardingModel onboardingModel({});
    OnboardingView onboarding(onboardingModel, {});
}

TEST(FakeFeatureFactory, LogsEveryCallAcrossFakesInOrder) {
    FakeFeatureFactory factory;
    auto sleep = factory.makeSleepPreventer();
    auto quit = factory.makeQuitProtectionManager();
    auto switcher = factory.makeWindowSwitcherManager();

    // Called in a different order from the making, so a log grouped by object or by creation would
    // not match the list below.
    quit->syncState();
    sleep->lid().start();
    sleep->evaluate();
    switcher->systemShortcut().stop();

    // The whole list is compared, so an extra call fails as well as a missing one. The parts
    // behind lid() and systemShortcut() log under their own names, and the accessors themselves
    // leave no entry.
    EXPECT_EQ(factory.calls,
              QStringList({"FeatureFactory.makeSleepPreventer()",
                           "FeatureFactory.makeQuitProtectionManager()",
                           "FeatureFactory.makeWindowSwitcherManager()",
                           "QuitProtectionManager.syncState()", "ClamshellControl.start()",
                           "SleepPreventer.evaluate()", "SystemShortcutInterceptor.stop()"}));
    // The factory keeps a plain pointer to the fake it gave away, usable as long as the returned
    // owner lives.
    EXPECT_EQ(factory.sleepPreventer, sleep.get());
    // The fake also has a log of its own, counted by bare method name without parentheses.
    EXPECT_EQ(factory.sleepPreventer->log.count("evaluate"), 1);
}
