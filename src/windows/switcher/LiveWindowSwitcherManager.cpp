/*
 * Builds the switcher from its shortcuts and its session and passes signals and calls between
 * them. A shortcut trigger reaches open(), which hands over to the session; the session in turn
 * uses the shortcuts, the recent-window order and the panel factory. Window activations are looked
 * up in the background and come back to the main thread, where they update the recent order. The
 * shortcuts are made before the session, which holds a plain pointer to them, and the session is
 * torn down first.
 */
#include "windows/switcher/LiveWindowSwitcherManager.h"

#include "platform/WindowServer.h"
#include "windows/AccessibilityWindows.h"
#include "windows/LiveAccessibilityWindows.h"

#include <QCoreApplication>
#include <QPointer>

LiveWindowSwitcherManager::LiveWindowSwitcherManager(Services services, QObject* parent)
    : WindowSwitcherManager(parent), m_services(std::move(services)) {
    // A given windows pointer wins; ownedWindows is used only when there is none.
    if (!m_services.windows) m_services.windows = m_services.ownedWindows.get();
    m_pool.setMaxThreadCount(2);

    SwitcherShortcuts::Services shortcuts;
    shortcuts.defaults = m_services.defaults;
    shortcuts.hotKeys = m_services.hotKeys;
    // Moved out: from here on the interceptor belongs to SwitcherShortcuts and the one in
    // m_services is null.
    shortcuts.interceptor = std::move(m_services.interceptor);
    shortcuts.trusted = m_services.trusted;
    SwitcherShortcuts::Triggers triggers;
    // These triggers use m_session, which is not created until further down, so none of them may
    // fire before the constructor gets there. Opening by shortcut passes true for commitsOnRelease
    // and an empty onSelect.
    triggers.open = [this](bool search, bool backwards, const VaneShortcut* shortcut) {
        open(search, backwards, std::nullopt, std::nullopt, true, shortcut, {});
    };
    triggers.modifierReleased = [this] { m_session->modifierReleased(); };
    triggers.cancel = [this] {
        if (m_session->isShown()) m_session->hide();
    };
    triggers.registered = [this] { m_session->prepare(); };
    m_shortcuts = std::make_unique<SwitcherShortcuts>(std::move(shortcuts), std::move(triggers));

    SwitcherSession::Services session;
    session.windows = m_services.windows;
    session.shortcuts = m_shortcuts.get();
    session.recents = &m_recents;
    session.runInBackground = [this](std::function<void()> work) { runInBackground(std::move(work)); };
    session.makePanel = [this]() -> std::unique_ptr<SwitcherPanelHost> {
        return m_services.makePanel ? m_services.makePanel(*this) : nullptr;
    };
    session.quitApplication = m_services.quitApplication;
    // Looks the callback up at each call, so it can be set or replaced after construction; while
    // it is empty the count is 0.
    session.agentAccountCount = [this] { return agentAccountCount ? agentAccountCount() : 0; };
    session.refreshAgentQuotas = [this] {
        if (refreshAgentQuotas) refreshAgentQuotas();
    };
    session.willPresent = [this] { emit willPresent(); };
    session.openPreferences = [this] { emit preferencesRequested(); };
    session.activated = [this](ApplicationKey application) { applicationActivated(application); };
    m_session = std::make_unique<SwitcherSession>(std::move(session));

    connect(m_shortcuts.get(), &SwitcherShortcuts::changed, this, &WindowSwitcherManager::changed);
    connect(m_shortcuts.get(), &SwitcherShortcuts::layoutChanged, m_session.get(), [this] { m_session->layoutChanged(); });
    connect(m_shortcuts.get(), &SwitcherShortcuts::iconStyleChanged, m_session.get(), [this] { m_session->iconStyleChanged(); });
    connect(m_session.get(), &SwitcherSession::changed, this, &WindowSwitcherManager::changed);

    if (m_services.windowServer) {
        WindowServer* server = m_services.windowServer;
        connect(server, &WindowServer::activeWindowChanged, this, [this, server] {
            // The work may end after this object is gone, so it carries a guarded pointer, which
            // is tested only back on the main thread.
            QPointer<LiveWindowSwitcherManager> self(this);
            runInBackground([self, server] {
                const std::optional<quint64> active = server->activeWindow();
                // Facts exist only when there is an active window, so the return below for missing
                // facts also guards the use of *active further down.
                const std::optional<WindowFacts> facts = active ? server->facts(*active) : std::nullopt;
                // Followed by window: one that names no process (an Xt program) counts as its client.
                if (!facts) return;
                const ApplicationKey application = applicationKey(*facts);
                const QString windowID = LiveAccessibilityWindows::windowID(application, *active);
                QMetaObject::invokeMethod(self, [self, application, windowID] {
                    if (self) self->windowActivated(application, windowID);
                }, Qt::QueuedConnection);
            });
        });
        // 0: the managed windows changed (one opened, closed or moved in the stack).
        connect(server, &WindowServer::stackingChanged, this, [this](quint64 window) {
            // Any other value is ignored here.
            if (window == 0) m_session->windowsChanged();
        });
    }
}

LiveWindowSwitcherManager::~LiveWindowSwitcherManager() {
    // Reads are cancelled before the wait, and the wait comes before the session goes, because
    // background work started by the session may still be using what it was given.
    m_session->cancelReads();
    m_pool.waitForDone();
    // The session's panel and escape keys go before the shortcuts they use.
    m_session.reset();
}

void LiveWindowSwitcherManager::runInBackground(std::function<void()> work) {
    // A runner from the services replaces the pool entirely; m_pool then gets no work from here.
    if (m_services.runInBackground) m_services.runInBackground(std::move(work));
    else m_pool.start(std::move(work));
}

void LiveWindowSwitcherManager::open(bool search, bool backwards, const std::optional<QString>& excludingID,
                                     const std::optional<QString>& title, bool commitsOnRelease,
                                     const VaneShortcut* triggeringShortcut,
                                     std::function<void(const SwitchableWindow&)> onSelect) {
    m_session->open(search, backwards, excludingID, title, commitsOnRelease, triggeringShortcut, std::move(onSelect));
}

void LiveWindowSwitcherManager::applicationActivated(ApplicationKey application) {
    // Compared by process: a key made from this program's own process id marks the activation as
    // its own.
    const bool own = application == ApplicationKey::ofProcess(qint32(QCoreApplication::applicationPid()));
    m_recents.activated(application, own);
    // Coming back to this program is taken as a moment to look at the permission again, since it
    // may have changed while another application was in front.
    if (own) m_shortcuts->refreshPermission();
}

void LiveWindowSwitcherManager::windowActivated(ApplicationKey application, const QString& windowID) {
    // The program's own windows (the panel, the preferences) are never listed.
    if (application != ApplicationKey::ofProcess(qint32(QCoreApplication::applicationPid())))
        m_recents.windowActivated(windowID);
    // Called for the program's own windows too, as that is what leads to the permission refresh.
    // For others the window is noted first, then its application.
    applicationActivated(application);
}
