#include "platform/linux/X11DesktopWindows.h"

#include "platform/ApplicationIdentity.h"
#include "platform/KernelFile.h"
#include "platform/linux/EwmhFacts.h"
#include "platform/linux/LinuxKernelSockets.h"
#include "platform/linux/XConnectionHolders.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowIdentity.h"

#include <QCoreApplication>

#include <tuple>

namespace {
using XcbSupport::Reply;
using XcbSupport::intern;

quint32 firstWord(const QByteArray& bytes) {
    return bytes.size() >= 4 ? *reinterpret_cast<const quint32*>(bytes.constData()) : 0;
}

// The parent of a process, from /proc (a kernel file: no disk is touched); 0 when unknown.
quint32 parentOf(quint32 pid) {
    const auto parsed = LinuxKernelSockets::parseStat(KernelFile::read(QStringLiteral("/proc/%1/stat").arg(pid), 4096));
    return parsed && parsed->first > 0 ? quint32(parsed->first) : 0;
}

// How far up a command-line tool's parents a window of the program that ran it is looked for.
constexpr int kParentsToClimb = 16;
}  // namespace

X11DesktopWindows::X11DesktopWindows(const ApplicationDirectory* applications) : m_applications(applications) {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    if (!c) return;
    m_connection = c;
    m_root = root;
    m_identities = std::make_unique<XcbWindowIdentity>(c);
    m_activeAtom = intern(c, "_NET_ACTIVE_WINDOW");
    m_nameAtom = intern(c, "_NET_WM_NAME");
    m_utf8Atom = intern(c, "UTF8_STRING");
    m_leaderAtom = intern(c, "WM_CLIENT_LEADER");
    m_clientListAtom = intern(c, "_NET_CLIENT_LIST");
    m_gtkIdAtom = intern(c, "_GTK_APPLICATION_ID");
    m_kdeIdAtom = intern(c, "_KDE_NET_WM_DESKTOP_FILE");
    m_compoundTextAtom = intern(c, "COMPOUND_TEXT");
}

X11DesktopWindows::~X11DesktopWindows() {
    m_identities.reset();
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
    const WindowIdentity identity = m_identities->read(window);
    // A window that names neither class nor process is a toolkit's helper, not an application's.
    if (wmClass.isEmpty() && !identity.namedProcess) return std::nullopt;
    DesktopWindow w;
    w.id = window;
    w.pid = identity.process;
    std::tie(w.windowInstance, w.windowClass) = EwmhFacts::wmClass(wmClass);
    ApplicationHints hints;
    hints.pid = identity.process;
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

QList<X11DesktopWindows::Managed> X11DesktopWindows::managedWindows() const {
    const auto list = XcbSupport::readProperty(m_connection, m_root, m_clientListAtom, XCB_ATOM_WINDOW, 65536 * 4);
    const QList<quint32> windows = list ? list->items32() : QList<quint32>();
    // Everything asked first, read afterwards: one round trip for the whole list.
    QList<XcbWindowIdentity::Question> asked;
    asked.reserve(windows.size());
    for (quint32 w : windows) asked.append(m_identities->ask(w));
    QList<Managed> out;
    out.reserve(windows.size());
    for (const XcbWindowIdentity::Question& question : asked) {
        const WindowIdentity identity = m_identities->answer(question);
        out.append({question.window, quint32(identity.process), identity.client});
    }
    return out;
}

std::optional<DesktopWindow> X11DesktopWindows::pick(const QList<Managed>& managed,
                                                     const std::optional<DesktopWindow>& active,
                                                     const std::function<bool(const Managed&)>& matches) const {
    // The focused window of the program has the title to show.
    if (active)
        for (const Managed& m : managed)
            if (m.window == active->id && matches(m)) return active;
    for (const Managed& m : managed)
        if (matches(m))
            if (std::optional<DesktopWindow> found = describe(m.window)) return found;
    return std::nullopt;
}

std::optional<DesktopWindow> X11DesktopWindows::windowOf(quint32 window) const {
    if (!m_connection || !window) return std::nullopt;
    const QList<Managed> managed = managedWindows();
    const std::optional<DesktopWindow> active = activeWindow();
    const quint32 leader = firstWord(property(window, m_leaderAtom, XCB_ATOM_WINDOW));
    auto is = [](quint32 w) { return [w](const Managed& m) { return w && m.window == w; }; };
    auto ofProcess = [](quint32 pid) {
        return [pid](const Managed& m) { return pid && m.pid == pid; };
    };

    // The owner's own hints: it is managed, names a managed leader, or names its process.
    if (auto found = pick(managed, active, is(window))) return found;
    if (auto found = pick(managed, active, is(leader))) return found;
    std::optional<DesktopWindow> owner = describe(window);
    if (!owner) owner = describe(leader);
    // A pid counts only from a client of this host: another machine's pids name none of ours.
    const WindowIdentity identity = m_identities->read(window);
    quint32 namedPid = quint32(identity.namedProcess);
    if (!namedPid && leader) namedPid = quint32(m_identities->read(leader).namedProcess);
    if (auto found = pick(managed, active, ofProcess(namedPid))) return found;
    // The X client it belongs to: every window a client makes shares its resource-id base.
    const quint32 client = identity.client;
    if (auto found = pick(managed, active, [client](const Managed& m) { return client && m.client == client; }))
        return found;
    // The process the server tells.
    const quint32 serverPid = quint32(identity.serverProcess);
    if (auto found = pick(managed, active, ofProcess(serverPid))) return found;

    // No managed window of its own: what the owner says of itself, else what its process is.
    if (owner && !owner->appId.isEmpty()) return owner;
    if (!serverPid) return std::nullopt;
    if (auto found = ranBy(serverPid, window, managed, active)) return found;
    if (parentOf(serverPid)) return std::nullopt;
    // The process that connected is gone: a tool that forked and left (a default xclip or xsel)
    // has its child serve the selection, and that child's parent is init.
    for (const qint32 holder : XConnectionHolders::holdersOf(m_connection, qint32(serverPid))) {
        if (auto found = pick(managed, active, ofProcess(quint32(holder)))) return found;
        if (auto found = ranBy(quint32(holder), window, managed, active)) return found;
        for (const qint32 launcher : XConnectionHolders::launchersOf(holder)) {
            if (launcher == ownPid()) break;
            if (auto found = pick(managed, active, ofProcess(quint32(launcher)))) return found;
            if (auto found = ranBy(quint32(launcher), window, managed, active)) return found;
        }
    }
    return std::nullopt;
}

std::optional<DesktopWindow> X11DesktopWindows::ranBy(quint32 pid, quint32 window, const QList<Managed>& managed,
                                                      const std::optional<DesktopWindow>& active) const {
    ApplicationHints hints;
    hints.pid = qint32(pid);
    if (const std::optional<ApplicationIdentity> found = m_applications ? m_applications->identify(hints) : std::nullopt;
        found && found->fromDesktopEntry) {
        DesktopWindow w;
        w.id = window;
        w.pid = pid;
        w.appId = found->desktopId;
        w.appName = found->name;
        w.isTerminal = found->terminalEmulator;
        return w;
    }
    // A command-line tool copies for the program that ran it, when that shows a window; one this
    // program ran, or one run from no window, copies for whatever is active.
    quint32 parent = parentOf(pid);
    for (int i = 0; i < kParentsToClimb && parent > 1 && qint64(parent) != ownPid(); ++i, parent = parentOf(parent))
        if (auto found = pick(managed, active, [parent](const Managed& m) { return m.pid == parent; })) return found;
    return std::nullopt;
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

bool X11DesktopWindows::holdsKeyboard(quint32 window) const {
    if (!m_connection || !window) return true;
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    if (!focus) return true;
    xcb_window_t at = focus->focus;
    free(focus);
    // The focus may be on a child of the window; up to the root it must meet the window.
    for (int depth = 0; depth < 32 && at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
        if (at == window) return true;
        if (at == m_root) return false;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, at), nullptr);
        if (!tree) return false;
        at = tree->parent;
        free(tree);
    }
    return false;
}

void X11DesktopWindows::completeActivation(quint32 window) {
    if (!m_connection || !window) return;
    if (firstWord(property(m_root, m_activeAtom, XCB_ATOM_WINDOW)) != window || holdsKeyboard(window)) return;
    // The manager has made the window active, but its own focus request carried the last time it
    // saw, older than that of a client that focused itself with the server's current time: the
    // server ignores such a request. The window the manager chose takes the focus it was given.
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}
