#include "platform/linux/X11DesktopWindows.h"

#include "platform/ApplicationIdentity.h"
#include "platform/linux/EwmhFacts.h"
#include "platform/linux/XcbSupport.h"

#include <QCoreApplication>

#include <tuple>

namespace {
using XcbSupport::Reply;
using XcbSupport::intern;

quint32 firstWord(const QByteArray& bytes) {
    return bytes.size() >= 4 ? *reinterpret_cast<const quint32*>(bytes.constData()) : 0;
}
}  // namespace

X11DesktopWindows::X11DesktopWindows(const ApplicationDirectory* applications) : m_applications(applications) {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    if (!c) return;
    m_connection = c;
    m_root = root;
    m_activeAtom = intern(c, "_NET_ACTIVE_WINDOW");
    m_pidAtom = intern(c, "_NET_WM_PID");
    m_nameAtom = intern(c, "_NET_WM_NAME");
    m_utf8Atom = intern(c, "UTF8_STRING");
    m_leaderAtom = intern(c, "WM_CLIENT_LEADER");
    m_clientListAtom = intern(c, "_NET_CLIENT_LIST");
    m_gtkIdAtom = intern(c, "_GTK_APPLICATION_ID");
    m_kdeIdAtom = intern(c, "_KDE_NET_WM_DESKTOP_FILE");
    m_compoundTextAtom = intern(c, "COMPOUND_TEXT");
}

X11DesktopWindows::~X11DesktopWindows() {
    if (m_connection) xcb_disconnect(m_connection);
}

qint64 X11DesktopWindows::ownPid() const { return QCoreApplication::applicationPid(); }

QByteArray X11DesktopWindows::property(quint32 window, quint32 atom, quint32 type) const {
    const auto p = XcbSupport::readProperty(m_connection, window, atom, type, 4096 * 4);
    return p ? p->bytes : QByteArray();
}

void X11DesktopWindows::identify(DesktopWindow& window, const ApplicationHints& hints,
                                 const ApplicationDirectory* applications) {
    const std::optional<ApplicationIdentity> found = applications ? applications->identify(hints) : std::nullopt;
    if (found) {
        window.appId = found->desktopId;
        window.appName = found->name;
        window.isTerminal = found->terminalEmulator;
        return;
    }
    window.appId = hints.className.isEmpty() ? hints.classInstance : hints.className;
    window.appName = hints.className;
    window.isTerminal = false;
}

std::optional<DesktopWindow> X11DesktopWindows::describe(quint32 window) const {
    if (!m_connection || !window) return std::nullopt;
    const QByteArray wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const quint32 pid = firstWord(property(window, m_pidAtom, XCB_ATOM_CARDINAL));
    if (wmClass.isEmpty() && !pid) return std::nullopt;
    DesktopWindow w;
    w.id = window;
    w.pid = pid;
    std::tie(w.windowInstance, w.windowClass) = EwmhFacts::wmClass(wmClass);
    ApplicationHints hints;
    hints.pid = qint32(pid);
    hints.applicationId = EwmhFacts::applicationId(property(window, m_gtkIdAtom, m_utf8Atom),
                                                   property(window, m_kdeIdAtom, XCB_ATOM_ANY));
    hints.classInstance = w.windowInstance;
    hints.className = w.windowClass;
    identify(w, hints, m_applications);
    // Read as the window list reads it: any legacy type, capped.
    const auto titleProperty = [&](quint32 atom, quint32 type) {
        return XcbSupport::readProperty(m_connection, window, atom, type, EwmhFacts::kMaxTitleBytes + 1);
    };
    const auto netName = titleProperty(m_nameAtom, m_utf8Atom);
    const auto name = titleProperty(XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    const auto text = [](const std::optional<XcbSupport::Property>& p) {
        return p && p->format == 8 ? p->bytes : QByteArray();
    };
    w.title = EwmhFacts::title(text(netName), text(name),
                               EwmhFacts::legacyEncoding(name ? name->type : 0, m_compoundTextAtom));
    return w;
}

std::optional<DesktopWindow> X11DesktopWindows::activeWindow() const {
    if (!m_connection) return std::nullopt;
    return describe(firstWord(property(m_root, m_activeAtom, XCB_ATOM_WINDOW)));
}

std::optional<DesktopWindow> X11DesktopWindows::windowOf(quint32 window) const {
    if (!m_connection || !window) return std::nullopt;
    const quint32 leader = firstWord(property(window, m_leaderAtom, XCB_ATOM_WINDOW));
    std::optional<DesktopWindow> owner = describe(window);
    if (!owner) owner = describe(leader);
    if (!owner) return std::nullopt;
    // A helper window has no title: the focused window of the same program has the one to show.
    const auto active = activeWindow();
    if (active && owner->pid && active->pid == owner->pid) return active;
    // A window the window manager does not manage (a command-line tool's, a hidden helper of a
    // program in the background) tells nothing about where the copy was made.
    const auto managedBytes = XcbSupport::readProperty(m_connection, m_root, m_clientListAtom, XCB_ATOM_WINDOW,
                                                       65536 * 4);
    const QList<quint32> managed = managedBytes ? managedBytes->items32() : QList<quint32>();
    if (!managed.contains(window) && !(leader && managed.contains(leader))) return std::nullopt;
    return owner;
}

void X11DesktopWindows::activate(const DesktopWindow& window) {
    if (!m_connection) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window.id;
    event.type = m_activeAtom;
    event.data.data32[0] = 2;  // from a pager-like tool: honoured without focus-stealing checks
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}
