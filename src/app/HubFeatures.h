#pragma once

class AccessibilityWindows;
class AIAgentMonitor;
class BatteryVane;
class ClipboardBrowser;
class ClipboardExtras;
class ClipboardManager;
class ClipboardQuickPanel;
class DevelopmentWindowController;
class DiskCleanupManager;
class DisplayDimmer;
class KeyboardCleanManager;
class ProcessManager;
class ProjectHub;
class ProjectTaskRunner;
class QuitProtectionManager;
class QuitProtectionPreferences;
class RemovedApplicationPrompt;
class SleepPreventer;
class SnapCompanionController;
class SSHManager;
class SystemHealthNotifier;
class WindowManager;
class WindowSwitcherManager;

// The feature engines the hub owns, by the room (src folder) each lives in. The hub keeps
// ownership; the pointers stay valid for its life. Null means not made: the battery in
// development preview, the leftovers prompt until the feature services start.
struct HubFeatures {
    struct Projects {
        ProjectHub* hub = nullptr;
        ProcessManager* processes = nullptr;  // servers: the listening-port scan and launched servers
        ProjectTaskRunner* tasks = nullptr;
    } projects;
    struct System {
        SleepPreventer* keepAwake = nullptr;
        BatteryVane* battery = nullptr;
        DisplayDimmer* dimmer = nullptr;
        KeyboardCleanManager* keyboardClean = nullptr;
        SystemHealthNotifier* health = nullptr;
    } system;
    struct Windows {
        WindowManager* manager = nullptr;
        WindowSwitcherManager* switcher = nullptr;
        SnapCompanionController* companion = nullptr;
        AccessibilityWindows* accessibility = nullptr;
    } windows;
    struct Clipboard {
        ClipboardManager* manager = nullptr;
        ClipboardBrowser* browser = nullptr;
        ClipboardExtras* extras = nullptr;
        ClipboardQuickPanel* panel = nullptr;  // the quick panel the clipboard shortcut toggles
    } clipboard;
    struct Cleanup {
        DiskCleanupManager* disk = nullptr;
        RemovedApplicationPrompt* leftoversPrompt = nullptr;
    } cleanup;
    struct Quit {
        QuitProtectionManager* protection = nullptr;
        QuitProtectionPreferences* preferences = nullptr;
    } quit;
    SSHManager* ssh = nullptr;
    AIAgentMonitor* agents = nullptr;
    DevelopmentWindowController* developmentWindow = nullptr;  // tray: the panel in an ordinary window
};
