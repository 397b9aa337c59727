#pragma once

#include <memory>

class AccessibilityWindows;
class AIAgentMonitor;
class BatteryVane;
class ClipboardBrowser;
class ClipboardExtras;
class ClipboardManager;
class DevelopmentWindowController;
class DiskCleanupManager;
class DisplayDimmer;
class KeyboardCleanManager;
class ProcessManager;
class ProjectTaskRunner;
class QuitProtectionManager;
class QuitProtectionPreferences;
class SSHManager;
class SleepPreventer;
class SnapCompanionController;
class SystemHealthNotifier;
class WindowManager;
class WindowSwitcherManager;
struct VaneSettings;

// Makes the feature objects the hub owns or reaches: the real ones, or the inert stand-ins where
// the real one cannot run (no X display or window manager, no clipboard service, no battery).
// Tests subclass this to hand in fakes.
class FeatureFactory {
public:
    FeatureFactory();
    virtual ~FeatureFactory();

    // Owned by the hub, in the order the hub creates them.
    virtual std::unique_ptr<ProcessManager> makeProcessManager();
    virtual std::unique_ptr<KeyboardCleanManager> makeKeyboardCleanManager();
    virtual std::unique_ptr<WindowManager> makeWindowManager();
    virtual std::unique_ptr<WindowSwitcherManager> makeWindowSwitcherManager();
    // In development preview it reads and stores nothing.
    virtual std::unique_ptr<DiskCleanupManager> makeDiskCleanupManager(bool isDevelopmentPreview);
    virtual std::unique_ptr<ClipboardBrowser> makeClipboardBrowser();
    virtual std::unique_ptr<DisplayDimmer> makeDisplayDimmer();
    virtual std::unique_ptr<SleepPreventer> makeSleepPreventer();
    virtual std::unique_ptr<SSHManager> makeSSHManager();
    virtual std::unique_ptr<SnapCompanionController> makeSnapCompanionController();
    virtual std::unique_ptr<ClipboardManager> makeClipboardManager(int maxItems,
                                                                   bool isDevelopmentPreview,
                                                                   bool startImmediately);
    virtual std::unique_ptr<BatteryVane> makeBatteryVane(const VaneSettings& settings);
    virtual std::unique_ptr<AccessibilityWindows> makeAccessibilityWindows();

    // One per process; the hub reaches them but does not own them.
    virtual std::unique_ptr<ProjectTaskRunner> makeProjectTaskRunner();
    virtual std::unique_ptr<AIAgentMonitor> makeAIAgentMonitor();
    virtual std::unique_ptr<QuitProtectionManager> makeQuitProtectionManager();
    virtual std::unique_ptr<QuitProtectionPreferences> makeQuitProtectionPreferences();
    virtual std::unique_ptr<ClipboardExtras> makeClipboardExtras();
    virtual std::unique_ptr<SystemHealthNotifier> makeSystemHealthNotifier();
    virtual std::unique_ptr<DevelopmentWindowController> makeDevelopmentWindowController();

private:
    // Made with the quit-protection manager, handed out by makeQuitProtectionPreferences().
    std::unique_ptr<QuitProtectionPreferences> m_quitPreferences;
};
