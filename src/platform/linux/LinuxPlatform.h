/*
 * Declares the object that owns the Linux service implementations and lends them out. Each service
 * sits in a unique_ptr built by the constructor, and the accessors return references to the
 * concrete Linux classes for code that needs more than the general interfaces. Those references,
 * like the pointers installed in Platform, are good only as long as this object lives.
 */
#pragma once

#include <QString>
#include <memory>

// Forward declarations are enough for references and unique_ptr members, and they spare users of
// this header the includes of every service.
class JsonFileDefaults;
class DBusDistributedCenter;
class FreedesktopNotifications;
class PortalAppearance;
class XcbHotKeys;
class XdgAutostartLoginItem;
class LinuxDesktopOpener;
class LinuxTerminal;
class XcbWindowServer;
class XdgApplicationDirectory;
class QtScreens;
class RandrDisplayScreens;
class XcbPasteboard;
class QtImageCodec;
class X11DesktopWindows;
class XTestPasteKeys;
class DBusSessionEvents;
class UPowerPowerSources;
class LogindSystemSleep;
class LinuxSystemFacts;
class LinuxAccessProbe;
class XcbRunningApplications;
class XcbKeyTap;
class XcbKeyboardGrab;
class XcbGammaRamps;
class DBusPowerAssertions;
class XcbQuitKeys;
class XInputPointerWatch;
class AtspiAccessibleTree;

// The Linux services of this process. main() creates one after the QApplication and keeps it
// for the life of the process; the constructor installs the services into Platform, the
// destructor takes them out again.
class LinuxPlatform {
public:
    // defaultsFile: where the user defaults live; empty means <configDir>/defaults.json.
    explicit LinuxPlatform(const QString& defaultsFile = QString());
    // Must be defined in the source file, where the service classes are complete: unique_ptr
    // cannot delete an incomplete type.
    ~LinuxPlatform();
    // The installed pointers lead to the members of one particular object, so it cannot be copied,
    // and declaring these also rules out moves.
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    // Whether the toolkit's own connection to the X server has failed: for good, and the toolkit
    // then ends the process. Cheap; any thread.
    static bool displayConnectionLost();

    // The accessors dereference without a check; the constructor fills every member and nothing
    // here resets one. Services without an accessor are reached through Platform or, for the
    // pointer watch, PointerWatch.
    JsonFileDefaults& defaults() const { return *m_defaults; }
    DBusDistributedCenter& distributed() const { return *m_distributed; }
    FreedesktopNotifications& notifications() const { return *m_notifications; }
    PortalAppearance& appearance() const { return *m_appearance; }
    XcbHotKeys& hotKeys() const { return *m_hotKeys; }
    XdgAutostartLoginItem& loginItem() const { return *m_loginItem; }
    LinuxDesktopOpener& opener() const { return *m_opener; }
    LinuxTerminal& terminal() const { return *m_terminal; }
    XcbWindowServer& windows() const { return *m_windows; }
    XdgApplicationDirectory& applications() const { return *m_applications; }
    RandrDisplayScreens& displays() const { return *m_displays; }
    XcbPasteboard& pasteboard() const { return *m_pasteboard; }
    UPowerPowerSources& power() const { return *m_power; }
    LogindSystemSleep& sleep() const { return *m_sleep; }

private:
    // Declaration order is construction order, and destruction runs the other way round.
    std::unique_ptr<JsonFileDefaults> m_defaults;
    std::unique_ptr<DBusDistributedCenter> m_distributed;
    std::unique_ptr<FreedesktopNotifications> m_notifications;
    std::unique_ptr<PortalAppearance> m_appearance;
    std::unique_ptr<XcbHotKeys> m_hotKeys;
    std::unique_ptr<XdgAutostartLoginItem> m_loginItem;
    std::unique_ptr<LinuxDesktopOpener> m_opener;
    std::unique_ptr<LinuxTerminal> m_terminal;
    std::unique_ptr<XcbWindowServer> m_windows;
    // Keep this above m_desktopWindows and m_quitKeys. Both are given a plain pointer to it, so it
    // must be built before them and destroyed after them.
    std::unique_ptr<XdgApplicationDirectory> m_applications;
    std::unique_ptr<QtScreens> m_screens;
    std::unique_ptr<RandrDisplayScreens> m_displays;
    std::unique_ptr<XcbPasteboard> m_pasteboard;
    std::unique_ptr<QtImageCodec> m_imageCodec;
    std::unique_ptr<X11DesktopWindows> m_desktopWindows;
    std::unique_ptr<XTestPasteKeys> m_pasteKeys;
    std::unique_ptr<DBusSessionEvents> m_sessionEvents;
    std::unique_ptr<UPowerPowerSources> m_power;
    std::unique_ptr<LogindSystemSleep> m_sleep;
    std::unique_ptr<LinuxSystemFacts> m_facts;
    std::unique_ptr<XcbRunningApplications> m_runningApplications;
    std::unique_ptr<XcbKeyTap> m_keyTap;
    std::unique_ptr<DBusPowerAssertions> m_powerAssertions;
    std::unique_ptr<XcbQuitKeys> m_quitKeys;
    // The shared watch; the watches built by the installed maker belong to whoever asked for them.
    std::unique_ptr<XInputPointerWatch> m_pointer;
    std::unique_ptr<LinuxAccessProbe> m_access;
    std::unique_ptr<AtspiAccessibleTree> m_accessibleTree;
    std::unique_ptr<XcbKeyboardGrab> m_keyboardGrab;
    std::unique_ptr<XcbGammaRamps> m_gammaRamps;
};
