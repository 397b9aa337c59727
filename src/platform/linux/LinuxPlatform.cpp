/*
 * Builds the Linux implementation of each platform service and publishes them to the rest of the
 * program. The constructor creates the objects, starts loading the desktop entries, and hands
 * plain pointers to Platform and PointerWatch; ownership stays with LinuxPlatform. The destructor
 * withdraws those pointers before the objects are destroyed, but only where its own are still
 * installed.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/linux/DBusDistributedCenter.h"
#include "platform/linux/DBusSessionEvents.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxDesktopOpener.h"
#include "platform/linux/LinuxSystemFacts.h"
#include "platform/linux/LinuxAccessProbe.h"
#include "platform/linux/LinuxTerminal.h"
#include "platform/linux/LogindSystemSleep.h"
#include "platform/linux/UPowerPowerSources.h"
#include "platform/linux/XcbRunningApplications.h"
#include "platform/linux/XcbQuitKeys.h"
#include "platform/linux/PortalAppearance.h"
#include "platform/linux/RandrDisplayScreens.h"
#include "platform/linux/XcbGammaRamps.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XInputPointerWatch.h"
#include "platform/linux/XcbWindowServer.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XTestPasteKeys.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbPasteboard.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/linux/XcbKeyTap.h"
#include "platform/linux/XcbKeyboardGrab.h"
#include "platform/linux/DBusPowerAssertions.h"
#include "platform/linux/AtspiAccessibleTree.h"

#include "platform/linux/XcbSupport.h"

// Members are initialized in the order the class declares them. m_desktopWindows and m_quitKeys
// take a pointer to m_applications, so that one must be declared, and thus built, before them.
LinuxPlatform::LinuxPlatform(const QString& defaultsFile)
    : m_defaults(std::make_unique<JsonFileDefaults>(
          defaultsFile.isEmpty() ? Paths::configDir() + "/defaults.json" : defaultsFile)),
      m_distributed(std::make_unique<DBusDistributedCenter>()),
      m_notifications(std::make_unique<FreedesktopNotifications>()),
      m_appearance(std::make_unique<PortalAppearance>()),
      m_hotKeys(std::make_unique<XcbHotKeys>()),
      m_loginItem(std::make_unique<XdgAutostartLoginItem>()),
      m_opener(std::make_unique<LinuxDesktopOpener>()),
      m_terminal(std::make_unique<LinuxTerminal>()),
      m_windows(std::make_unique<XcbWindowServer>()),
      m_applications(std::make_unique<XdgApplicationDirectory>()),
      m_screens(std::make_unique<QtScreens>()),
      m_displays(std::make_unique<RandrDisplayScreens>()),
      m_pasteboard(std::make_unique<XcbPasteboard>()),
      m_imageCodec(std::make_unique<QtImageCodec>()),
      m_desktopWindows(std::make_unique<X11DesktopWindows>(m_applications.get())),
      m_pasteKeys(std::make_unique<XTestPasteKeys>()),
      m_sessionEvents(std::make_unique<DBusSessionEvents>(QDBusConnection::sessionBus(),
                                                          QDBusConnection::systemBus())),
      m_power(std::make_unique<UPowerPowerSources>()),
      m_sleep(std::make_unique<LogindSystemSleep>()),
      m_facts(std::make_unique<LinuxSystemFacts>()),
      m_runningApplications(std::make_unique<XcbRunningApplications>()),
      m_keyTap(std::make_unique<XcbKeyTap>()),
      m_powerAssertions(std::make_unique<DBusPowerAssertions>()),
      m_quitKeys(std::make_unique<XcbQuitKeys>(m_applications.get())),
      m_pointer(std::make_unique<XInputPointerWatch>()),
      m_access(std::make_unique<LinuxAccessProbe>()),
      m_accessibleTree(std::make_unique<AtspiAccessibleTree>()),
      m_keyboardGrab(std::make_unique<XcbKeyboardGrab>()),
      m_gammaRamps(std::make_unique<XcbGammaRamps>()) {
    // Windows are named from the desktop entries on the GUI thread: read them elsewhere first.
    m_applications->loadInBackground();
    // A table of borrowed pointers, valid only while this object lives. A new service needs a
    // member, an initializer and a line here; without the line, code that goes through Platform
    // does not get it.
    Platform services;
    services.defaults = m_defaults.get();
    services.distributed = m_distributed.get();
    services.notifications = m_notifications.get();
    services.appearance = m_appearance.get();
    services.hotKeys = m_hotKeys.get();
    services.loginItem = m_loginItem.get();
    services.opener = m_opener.get();
    services.terminal = m_terminal.get();
    services.windows = m_windows.get();
    services.applications = m_applications.get();
    services.displays = m_displays.get();
    services.screens = m_screens.get();
    services.pasteboard = m_pasteboard.get();
    services.imageCodec = m_imageCodec.get();
    services.desktopWindows = m_desktopWindows.get();
    services.pasteKeys = m_pasteKeys.get();
    services.sessionEvents = m_sessionEvents.get();
    services.power = m_power.get();
    services.sleep = m_sleep.get();
    services.facts = m_facts.get();
    services.runningApplications = m_runningApplications.get();
    services.keyTap = m_keyTap.get();
    services.powerAssertions = m_powerAssertions.get();
    services.quitKeys = m_quitKeys.get();
    services.access = m_access.get();
    services.accessibleTree = m_accessibleTree.get();
    services.keyboardGrab = m_keyboardGrab.get();
    services.gammaRamps = m_gammaRamps.get();
    // Installed in one step once the table is filled, so nobody finds it half complete through
    // Platform.
    Platform::install(services);
    // The pointer watch has no entry in the table above; it is published through PointerWatch
    // itself.
    PointerWatch::install(m_pointer.get());
    // The maker builds a separate watch on each call and gives it to the caller, so those watches
    // do not depend on m_pointer. It captures nothing, not even this object.
    PointerWatch::installMaker([]() -> std::unique_ptr<PointerWatch> { return std::make_unique<XInputPointerWatch>(); });
}

bool LinuxPlatform::displayConnectionLost() {
    // Without an X connection from Qt there is nothing to lose, and the answer is false.
    // xcb_connection_has_error() only reads the state kept in the connection and makes no round
    // trip to the server.
    xcb_connection_t* connection = XcbSupport::qtConnection();
    return connection && xcb_connection_has_error(connection);
}

LinuxPlatform::~LinuxPlatform() {
    // This body runs before the members are destroyed, so the pointers are withdrawn while their
    // objects still exist. If another watch has been installed since, both it and the current
    // maker are left in place.
    if (PointerWatch::installed() == m_pointer.get()) {
        PointerWatch::install(nullptr);
        PointerWatch::installMaker({});
    }
    // Leave no dangling pointers behind, unless someone installed other services meanwhile.
    if (Platform::current().defaults == m_defaults.get()) Platform::install(Platform{});
}
