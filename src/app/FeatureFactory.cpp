#include "app/FeatureFactory.h"

#include "agents/LiveAIAgentMonitor.h"
#include "cleanup/InertDiskCleanupManager.h"
#include "clipboard/InertClipboardBrowser.h"
#include "clipboard/InertClipboardExtras.h"
#include "clipboard/InertClipboardManager.h"
#include "projects/DevelopmentPanelController.h"
#include "projects/LocalProjectTaskRunner.h"
#include "quit/InertQuitProtectionManager.h"
#include "quit/InertQuitProtectionPreferences.h"
#include "platform/Platform.h"
#include "servers/ProcessManager.h"
#include "ssh/InertSSHManager.h"
#include "system/InertDisplayDimmer.h"
#include "system/InertKeyboardCleanManager.h"
#include "system/InertSleepPreventer.h"
#include "system/LiveBatteryVane.h"
#include "system/LiveSystemHealthNotifier.h"
#include "windows/InertAccessibilityWindows.h"
#include "windows/InertSnapCompanionController.h"
#include "windows/InertWindowManager.h"
#include "windows/InertWindowSwitcherManager.h"

FeatureFactory::~FeatureFactory() = default;

std::unique_ptr<ProcessManager> FeatureFactory::makeProcessManager() {
    return std::make_unique<ProcessManager>();
}

std::unique_ptr<KeyboardCleanManager> FeatureFactory::makeKeyboardCleanManager() {
    return std::make_unique<InertKeyboardCleanManager>();
}

std::unique_ptr<WindowManager> FeatureFactory::makeWindowManager() {
    return std::make_unique<InertWindowManager>();
}

std::unique_ptr<WindowSwitcherManager> FeatureFactory::makeWindowSwitcherManager() {
    return std::make_unique<InertWindowSwitcherManager>();
}

std::unique_ptr<DiskCleanupManager> FeatureFactory::makeDiskCleanupManager() {
    return std::make_unique<InertDiskCleanupManager>();
}

std::unique_ptr<ClipboardBrowser> FeatureFactory::makeClipboardBrowser() {
    return std::make_unique<InertClipboardBrowser>();
}

std::unique_ptr<DisplayDimmer> FeatureFactory::makeDisplayDimmer() {
    return std::make_unique<InertDisplayDimmer>();
}

std::unique_ptr<SleepPreventer> FeatureFactory::makeSleepPreventer() {
    return std::make_unique<InertSleepPreventer>();
}

std::unique_ptr<SSHManager> FeatureFactory::makeSSHManager() {
    return std::make_unique<InertSSHManager>();
}

std::unique_ptr<SnapCompanionController> FeatureFactory::makeSnapCompanionController() {
    return std::make_unique<InertSnapCompanionController>();
}

std::unique_ptr<ClipboardManager> FeatureFactory::makeClipboardManager(int, bool, bool) {
    return std::make_unique<InertClipboardManager>();
}

std::unique_ptr<BatteryVane> FeatureFactory::makeBatteryVane(const VaneSettings& settings) {
    return std::make_unique<LiveBatteryVane>(settings, LiveBatteryVane::Services::system());
}

std::unique_ptr<AccessibilityWindows> FeatureFactory::makeAccessibilityWindows() {
    return std::make_unique<InertAccessibilityWindows>();
}

std::unique_ptr<ProjectTaskRunner> FeatureFactory::makeProjectTaskRunner() {
    return std::make_unique<LocalProjectTaskRunner>();
}

std::unique_ptr<AIAgentMonitor> FeatureFactory::makeAIAgentMonitor() {
    const Platform& platform = Platform::current();
    return std::make_unique<LiveAIAgentMonitor>(LiveAIAgentMonitor::Services::system(platform.defaults, platform.notifications));
}

std::unique_ptr<QuitProtectionManager> FeatureFactory::makeQuitProtectionManager() {
    return std::make_unique<InertQuitProtectionManager>();
}

std::unique_ptr<QuitProtectionPreferences> FeatureFactory::makeQuitProtectionPreferences() {
    return std::make_unique<InertQuitProtectionPreferences>();
}

std::unique_ptr<ClipboardExtras> FeatureFactory::makeClipboardExtras() {
    return std::make_unique<InertClipboardExtras>();
}

std::unique_ptr<SystemHealthNotifier> FeatureFactory::makeSystemHealthNotifier() {
    return std::make_unique<LiveSystemHealthNotifier>(LiveSystemHealthNotifier::Services::system());
}

std::unique_ptr<DevelopmentWindowController> FeatureFactory::makeDevelopmentWindowController() {
    return std::make_unique<DevelopmentPanelController>();
}
