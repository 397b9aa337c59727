/*
 * Gathers the services in one struct of plain pointers, which a single process-wide instance
 * holds: install() fills it and current() hands it out.
 */
#pragma once

// Forward declarations are enough for pointers, so including this header pulls in no service's
// header; code that calls a service includes that one itself.
class Defaults;
class DistributedCenter;
class UserNotifications;
class SystemAppearance;
class HotKeys;
class LoginItem;
class DesktopOpener;
class Terminal;
class WindowServer;
class ApplicationDirectory;
class Screens;
class DisplayScreens;
class Pasteboard;
class ImageCodec;
class DesktopWindows;
class PasteKeys;
class SessionEvents;
class PowerSources;
class SystemSleep;
class SystemFacts;
class RunningApplications;
class KeyTap;
class PowerAssertions;
class QuitKeys;
class AccessProbe;
class AccessibleTree;
class KeyboardGrab;
class GammaRamps;

// The platform services of this process. main() installs the Linux backends once; tests
// install fakes. Features take what they need from here when they are made.
struct Platform {
    // The struct deletes none of these. A field not set before install() reads as null.
    Defaults* defaults = nullptr;
    DistributedCenter* distributed = nullptr;
    UserNotifications* notifications = nullptr;
    SystemAppearance* appearance = nullptr;
    HotKeys* hotKeys = nullptr;
    LoginItem* loginItem = nullptr;
    DesktopOpener* opener = nullptr;
    Terminal* terminal = nullptr;
    WindowServer* windows = nullptr;
    ApplicationDirectory* applications = nullptr;
    Screens* screens = nullptr;
    DisplayScreens* displays = nullptr;
    Pasteboard* pasteboard = nullptr;
    ImageCodec* imageCodec = nullptr;
    DesktopWindows* desktopWindows = nullptr;
    PasteKeys* pasteKeys = nullptr;
    SessionEvents* sessionEvents = nullptr;
    PowerSources* power = nullptr;
    SystemSleep* sleep = nullptr;
    SystemFacts* facts = nullptr;
    RunningApplications* runningApplications = nullptr;
    KeyTap* keyTap = nullptr;
    PowerAssertions* powerAssertions = nullptr;
    QuitKeys* quitKeys = nullptr;
    AccessProbe* access = nullptr;
    AccessibleTree* accessibleTree = nullptr;
    KeyboardGrab* keyboardGrab = nullptr;
    GammaRamps* gammaRamps = nullptr;

    // The reference is to the shared instance, so a later install() shows through it, while a
    // pointer copied out earlier still names the old service.
    static Platform& current();
    // Copies the pointers, not the services, which must outlive their use. Nothing locks here.
    static void install(const Platform& services);
};
