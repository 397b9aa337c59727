/*
 * Builds the objects a hub asks its factory for, mostly as fakes, and notes each request. A make
 * call usually goes through make(), which constructs the fake and joins its log to `calls`, and on
 * to keep(), which writes the make entry and stores the raw pointer before ownership goes to the
 * caller. The process manager and the clipboard browser are real classes and go straight to
 * keep(). `realProcesses` and `realBatteryVane` are read during the make call, so a test sets them
 * beforehand.
 */
#pragma once

#include "app/FeatureFactory.h"
#include "clipboard/ClipboardBrowser.h"
#include "servers/ProcessManager.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeProjectLauncher.h"
#include "support/FakeAIAgentMonitor.h"
#include "support/FakeAccessibilityWindows.h"
#include "support/FakeBatteryVane.h"
#include "support/FakeClipboardExtras.h"
#include "support/FakeClipboardManager.h"
#include "support/FakeDevelopmentWindowController.h"
#include "support/FakeDiskCleanupManager.h"
#include "support/FakeDisplayDimmer.h"
#include "support/FakeKeyboardCleanManager.h"
#include "support/FakeProjectTaskRunner.h"
#include "support/FakeQuitProtectionManager.h"
#include "support/FakeSSHManager.h"
#include "support/FakeSleepPreventer.h"
#include "support/FakeSnapCompanionController.h"
#include "support/FakeSystemHealthNotifier.h"
#include "support/FakeWindowManager.h"
#include "support/FakeWindowSwitcherManager.h"

#include <QStringList>
#include <memory>
#include <utility>

// Hands out fakes and keeps a raw pointer to each for assertions; the pointers die with whoever
// owns the objects (the hub). `calls` holds every make call ("FeatureFactory.makeX()") and every
// call to every fake ("Owner.call(arguments)") in the order they happened. The clipboard browser
// is the inert one: nothing calls it.
class FakeFeatureFactory : public FeatureFactory {
public:
    // Fakes get this list's address through shareInto(), so the factory must stay in place and
    // outlive any further call to them.
    QStringList calls;

    // Must stay declared ahead of `projectLauncher`, whose initializer uses it: members are
    // initialized in declaration order, so swapping the two would hand over a pointer not yet
    // constructed.
    std::shared_ptr<FakeProcessRunner> processRunner = std::make_shared<FakeProcessRunner>();
    // Stands in for the login shell that runs project commands, on the same table.
    FakeProjectLauncher projectLauncher{processRunner};
    // The machine's own processes and login shell instead (end-to-end tests).
    bool realProcesses = false;
    // Makes the real battery rules instead of the fake (end-to-end tests); batteryVane stays null.
    std::function<std::unique_ptr<BatteryVane>(const VaneSettings&)> realBatteryVane;

    // This pointer and those below are null until the matching make call has run; a second call of
    // the same make method points to the newer object.
    ProcessManager* processManager = nullptr;
    FakeKeyboardCleanManager* keyboardCleanManager = nullptr;
    FakeWindowManager* windowManager = nullptr;
    FakeWindowSwitcherManager* windowSwitcher = nullptr;
    FakeDiskCleanupManager* diskCleanup = nullptr;
    ClipboardBrowser* clipboardBrowser = nullptr;
    FakeDisplayDimmer* displayDimmer = nullptr;
    FakeSleepPreventer* sleepPreventer = nullptr;
    FakeSSHManager* sshManager = nullptr;
    FakeSnapCompanionController* snapCompanion = nullptr;
    FakeClipboardManager* clipboardManager = nullptr;
    FakeBatteryVane* batteryVane = nullptr;
    FakeAccessibilityWindows* accessibilityWindows = nullptr;
    FakeProjectTaskRunner* taskRunner = nullptr;
    FakeAIAgentMonitor* agentMonitor = nullptr;
    FakeQuitProtectionManager* quitProtection = nullptr;
    FakeQuitProtectionPreferences* quitProtectionPreferences = nullptr;
    FakeClipboardExtras* clipboardExtras = nullptr;
    FakeSystemHealthNotifier* healthNotifier = nullptr;
    FakeDevelopmentWindowController* developmentWindow = nullptr;

    std::unique_ptr<ProcessManager> makeProcessManager() override {
        // The default constructor is used here, so neither the fake runner nor the fake launcher
        // is attached.
        if (realProcesses) return keep("makeProcessManager", processManager, std::make_unique<ProcessManager>());
        // The real manager on a fake process table, so no test of the hub runs the system's tools.
        auto manager = std::make_unique<ProcessManager>(processRunner, Tools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}});
        // Set before the manager is handed out, so the caller never holds one without the fake
        // launcher.
        manager->setLauncher(projectLauncher.launcher());
        return keep("makeProcessManager", processManager, std::move(manager));
    }
    std::unique_ptr<KeyboardCleanManager> makeKeyboardCleanManager() override {
        return make("makeKeyboardCleanManager", keyboardCleanManager);
    }
    std::unique_ptr<WindowManager> makeWindowManager() override {
        return make("makeWindowManager", windowManager);
    }
    std::unique_ptr<WindowSwitcherManager> makeWindowSwitcherManager() override {
        auto fake = make("makeWindowSwitcherManager", windowSwitcher);
        // make() shares just the fake's own `log`; the shortcut fake nested inside has a second
        // one, which would stay out of `calls` without this line.
        fake->fakeSystemShortcut.log.shareInto(&calls);
        return fake;
    }
    // The flag is ignored: the fake is built the same way for either value.
    std::unique_ptr<DiskCleanupManager> makeDiskCleanupManager(bool) override {
        return make("makeDiskCleanupManager", diskCleanup);
    }
    std::unique_ptr<ClipboardBrowser> makeClipboardBrowser() override {
        // The qualified name runs the base implementation; unqualified, the call would come back
        // to this override without end.
        return keep("makeClipboardBrowser", clipboardBrowser, FeatureFactory::makeClipboardBrowser());
    }
    std::unique_ptr<DisplayDimmer> makeDisplayDimmer() override {
        return make("makeDisplayDimmer", displayDimmer);
    }
    std::unique_ptr<SleepPreventer> makeSleepPreventer() override {
        auto fake = make("makeSleepPreventer", sleepPreventer);
        // The nested lid fake has its own log too, which make() does not reach.
        fake->fakeLid.log.shareInto(&calls);
        return fake;
    }
    std::unique_ptr<SSHManager> makeSSHManager() override {
        return make("makeSSHManager", sshManager);
    }
    std::unique_ptr<SnapCompanionController> makeSnapCompanionController() override {
        return make("makeSnapCompanionController", snapCompanion);
    }
    std::unique_ptr<ClipboardManager> makeClipboardManager(int maxItems, bool isDevelopmentPreview,
                                                           bool startImmediately) override {
        // The one fake built with arguments; make() forwards them to its constructor in this
        // order.
        return make("makeClipboardManager", clipboardManager, maxItems, isDevelopmentPreview,
                    startImmediately);
    }
    std::unique_ptr<BatteryVane> makeBatteryVane(const VaneSettings& settings) override {
        // An empty std::function tests false, so this path runs only when the test set a hook. It
        // bypasses keep(), so the entry is written by hand and `calls` shows the same make entry
        // either way.
        if (realBatteryVane) {
            calls << QStringLiteral("FeatureFactory.makeBatteryVane()");
            return realBatteryVane(settings);
        }
        // The settings are not passed on, so the fake starts the same whatever they hold.
        return make("makeBatteryVane", batteryVane);
    }
    std::unique_ptr<AccessibilityWindows> makeAccessibilityWindows() override {
        return make("makeAccessibilityWindows", accessibilityWindows);
    }
    std::unique_ptr<ProjectTaskRunner> makeProjectTaskRunner() override {
        return make("makeProjectTaskRunner", taskRunner);
    }
    std::unique_ptr<AIAgentMonitor> makeAIAgentMonitor() override {
        return make("makeAIAgentMonitor", agentMonitor);
    }
    std::unique_ptr<QuitProtectionManager> makeQuitProtectionManager() override {
        return make("makeQuitProtectionManager", quitProtection);
    }
    std::unique_ptr<QuitProtectionPreferences> makeQuitProtectionPreferences() override {
        return make("makeQuitProtectionPreferences", quitProtectionPreferences);
    }
    std::unique_ptr<ClipboardExtras> makeClipboardExtras() override {
        return make("makeClipboardExtras", clipboardExtras);
    }
    std::unique_ptr<SystemHealthNotifier> makeSystemHealthNotifier() override {
        return make("makeSystemHealthNotifier", healthNotifier);
    }
    std::unique_ptr<DevelopmentWindowController> makeDevelopmentWindowController() override {
        return make("makeDevelopmentWindowController", developmentWindow);
    }

private:
    // Fake is deduced from the pointer member, so that member's declared type decides what gets
    // built: passing `windowManager` constructs a FakeWindowManager. The make methods then convert
    // the result to a unique_ptr of the interface as they return it.
    template <typename Fake, typename... Args>
    std::unique_ptr<Fake> make(const char* what, Fake*& pointer, Args&&... args) {
        auto fake = keep(what, pointer, std::make_unique<Fake>(std::forward<Args>(args)...));
        // Decided at compile time: a fake without a `log` member still builds and is simply not
        // joined. keep() has already written the make entry, so calls the hub makes on the fake
        // come after it in `calls`.
        if constexpr (requires { fake->log; }) fake->log.shareInto(&calls);
        return fake;
    }

    // Pointer and owner have separate types, so the stored pointer may be of a base class of the
    // object made.
    template <typename Object, typename Made>
    std::unique_ptr<Made> keep(const char* what, Object*& pointer, std::unique_ptr<Made> made) {
        // "makeWindowManager" becomes "FeatureFactory.makeWindowManager()". The parentheses stay
        // empty even where the make method takes arguments, so a test cannot read those from here.
        calls << QStringLiteral("FeatureFactory.%1()").arg(QLatin1String(what));
        // Taken while `made` still owns the object; returning it moves the ownership but not the
        // object, so the address stays good for as long as the new owner keeps it.
        pointer = made.get();
        return made;
    }
};
