#include "windows/LiveAccessibilityWindows.h"

#include "platform/ApplicationIdentity.h"
#include "platform/ApplicationKey.h"
#include "windows/SnapWindowReader.h"
#include "windows/TabWalk.h"

#include <QHash>
#include <QThread>
#include <QtConcurrent>

#include <cerrno>
#include <csignal>

namespace {

bool processRuns(qint32 pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// An application keyed by its X client has no process here to ask: its windows answer for it.
bool applicationRuns(ApplicationKey application, const LiveAccessibilityWindows::ProcessAlive& alive) {
    const std::optional<qint32> process = application.process();
    return !process || alive(*process);
}

bool listable(const WindowFacts& facts) {
    const QString subrole = SnapWindowReader::subroleOf(facts.kind, facts.skipTaskbar);
    return subrole != QLatin1String(SnapWindowReader::kFloatingWindow) &&
           subrole != QLatin1String(SnapWindowReader::kUnknown);
}

}  // namespace

LiveAccessibilityWindows::LiveAccessibilityWindows(WindowServer& server, ApplicationDirectory* applications,
                                                   Pause pause, ProcessAlive alive, AccessibleTree* tree)
    : m_server(server),
      m_applications(applications),
      m_pause(pause ? std::move(pause) : Pause([](int ms) { QThread::msleep(ms); })),
      m_alive(alive ? std::move(alive) : ProcessAlive(processRuns)),
      m_tree(tree) {
    // One focus sequence at a time, never interleaved.
    m_focusExecutor.setMaxThreadCount(1);
    m_focusExecutor.setExpiryTimeout(-1);
}

LiveAccessibilityWindows::~LiveAccessibilityWindows() {
    ++*m_generation;
    m_focusExecutor.waitForDone();
}

QString LiveAccessibilityWindows::windowID(ApplicationKey application, WindowElement window) {
    return windowEntryID(application, window);
}

QList<RunningAppDescriptor> LiveAccessibilityWindows::applicationsOf(const QList<WindowFacts>& frontToBack,
                                                                     const ApplicationDirectory* applications) {
    QList<RunningAppDescriptor> out;
    QHash<ApplicationKey, qsizetype> seen;
    for (const WindowFacts& facts : frontToBack) {
        const ApplicationKey key = applicationKey(facts);
        if (!listable(facts) || seen.contains(key)) continue;
        RunningAppDescriptor app;
        app.application = key;
        std::optional<ApplicationIdentity> identity;
        if (applications)
            identity = applications->identify(
                {key.process().value_or(0), facts.applicationId, facts.classInstance, facts.className, QString()});
        if (identity) {
            app.name = identity->name;
            app.desktopId = identity->desktopId;
        }
        if (app.name.isEmpty()) app.name = !facts.className.isEmpty() ? facts.className : facts.title;
        seen.insert(key, out.size());
        out.append(app);
    }
    return out;
}

QList<SwitchableWindow> LiveAccessibilityWindows::windows(const QList<RunningAppDescriptor>& apps,
                                                          bool includeMinimized, bool includeTabs,
                                                          const ApplicationCallback& onApplication,
                                                          const Cancelled& cancelled) {
    auto isCancelled = [&] { return cancelled && cancelled(); };
    const bool trusted = m_server.isTrusted();
    QHash<ApplicationKey, QList<WindowFacts>> byApplication;
    if (trusted && !isCancelled())
        for (const WindowFacts& facts : m_server.windows()) byApplication[applicationKey(facts)].append(facts);

    QList<SwitchableWindow> out;
    for (const RunningAppDescriptor& app : apps) {
        if (isCancelled()) break;
        const qsizetype start = out.size();
        const QList<WindowFacts> own = trusted ? byApplication.value(app.application) : QList<WindowFacts>();
        if (own.isEmpty()) {
            out.append(applicationEntry(app));
        } else {
            for (const WindowFacts& facts : own) {
                if (isCancelled()) return out;
                const SnapWindowMetadata metadata = SnapWindowReader::decode(facts);
                if (metadata.minimized && !includeMinimized) continue;
                if (!listable(facts)) continue;
                SwitchableWindow entry;
                entry.id = windowID(app.application, facts.window);
                entry.application = app.application;
                entry.appName = app.name;
                entry.title = metadata.title.isEmpty() ? app.name : metadata.title;
                entry.window = facts.window;
                entry.minimized = metadata.minimized;
                entry.desktopId = app.desktopId;
                out.append(entry);
                if (includeTabs) out.append(tabs(entry));
            }
        }
        if (!isCancelled() && onApplication) onApplication(app.application, out.mid(start));
    }
    return out;
}

QList<SwitchableWindow> LiveAccessibilityWindows::tabs(const SwitchableWindow& entry) {
    // The accessibility bus names applications by process: a client's windows show no tabs.
    const std::optional<qint32> process = entry.application.process();
    if (!m_tree || !entry.window || entry.tab || !process) return {};
    // The title and frame as they are now: a browser's title follows its current tab.
    const std::optional<WindowFacts> facts = m_server.facts(*entry.window);
    const QString title = facts && !facts->title.isEmpty() ? facts->title : entry.title;
    const std::optional<QRect> frame = facts && facts->frame ? facts->frame : m_server.frame(*entry.window);
    const std::optional<AccessibleNode> window =
        TabWalk::matchWindow(*m_tree, m_tree->applicationWindows(*process), title, frame);
    if (!window) return {};
    QList<SwitchableWindow> out;
    for (const TabWalk::FoundTab& found : TabWalk::tabs(*m_tree, *window, *Clock::system(), {}, m_tabBounds)) {
        SwitchableWindow tab = entry;
        tab.id = entry.id + QStringLiteral("-tab-") + QString::number(found.node);
        tab.title = found.title;
        tab.tab = found.node;
        out.append(tab);
    }
    return out;
}

QList<RunningAppDescriptor> LiveAccessibilityWindows::runningApplications() {
    if (!m_server.isTrusted()) return {};
    return applicationsOf(m_server.windows(), m_applications);
}

std::optional<QString> LiveAccessibilityWindows::focusedWindowID() {
    const std::optional<quint64> active = m_server.activeWindow();
    if (!active) return std::nullopt;
    const std::optional<WindowFacts> facts = m_server.facts(*active);
    if (!facts) return std::nullopt;
    return windowID(applicationKey(*facts), *active);
}

std::optional<SnapWindowMetadata> LiveAccessibilityWindows::metadata(WindowElement window) const {
    const std::optional<WindowFacts> facts = m_server.facts(window);
    if (!facts) return std::nullopt;
    return SnapWindowReader::decode(*facts);
}

std::optional<QRect> LiveAccessibilityWindows::frame(WindowElement window) const { return m_server.frame(window); }

void LiveAccessibilityWindows::cancelPendingActivation() { ++*m_generation; }

QFuture<bool> LiveAccessibilityWindows::beginActivation(const SwitchableWindow& entry) {
    cancelPendingActivation();
    const quint64 generation = m_generation->load();
    // A window is checked by its existence on the pool: its application may have no process on
    // this machine. An application entry has no window to ask.
    if (!entry.window && !applicationRuns(entry.application, m_alive)) return QtFuture::makeReadyFuture(false);
    return QtConcurrent::run(&m_focusExecutor, [this, entry, generation] { return activate(entry, generation); });
}

bool LiveAccessibilityWindows::isActive(const SwitchableWindow& entry) const {
    const std::optional<quint64> active = m_server.activeWindow();
    if (!active) return false;
    if (entry.window) return *active == *entry.window;
    const std::optional<WindowFacts> facts = m_server.facts(*active);
    return facts && applicationKey(*facts) == entry.application;
}

bool LiveAccessibilityWindows::gone(const SwitchableWindow& entry) const {
    if (entry.window) return !m_server.facts(*entry.window);
    return !applicationRuns(entry.application, m_alive);
}

std::optional<quint64> LiveAccessibilityWindows::frontWindowOf(ApplicationKey application) const {
    for (const WindowFacts& facts : m_server.windows())
        if (applicationKey(facts) == application && listable(facts)) return facts.window;
    return std::nullopt;
}

bool LiveAccessibilityWindows::focus(const SwitchableWindow& entry, const std::function<bool()>& cancelled) {
    if (cancelled()) return false;
    // An application entry: activating the application alone decides.
    if (!entry.window) return true;
    const WindowServer::Status status = m_server.activate(*entry.window);
    if (cancelled()) return false;
    return status == WindowServer::Status::Done;
}

bool LiveAccessibilityWindows::switchToTab(AccessibleNode tab) {
    if (!m_tree) return false;
    switch (m_tree->press(tab)) {
    case AccessibleTree::Action::Done: return true;
    case AccessibleTree::Action::Unsupported: return m_tree->select(tab);
    case AccessibleTree::Action::Failed: return false;
    }
    return false;
}

AppActivationOutcome LiveAccessibilityWindows::complete(const SwitchableWindow& entry, bool requestAccepted,
                                                        const std::function<bool()>& cancelled) {
    if (cancelled() || gone(entry)) return {false, false};
    if (isActive(entry)) return {true, false};
    if (requestAccepted) {
        // The window manager carries the request out on its own time: look until it shows.
        for (int i = 0; i < kConfirmPolls; ++i) {
            m_pause(10);
            if (cancelled() || gone(entry)) return {false, false};
            if (isActive(entry)) return {true, false};
        }
    }
    if (!entry.desktopId || !m_applications) return {false, false};
    const bool opened = m_applications->activateRunning(*entry.desktopId);
    return {opened && !cancelled(), true};
}

bool LiveAccessibilityWindows::activate(const SwitchableWindow& entry, quint64 generation) {
    const Generation current = m_generation;
    const std::function<bool()> cancelled = [current, generation] { return current->load() != generation; };
    if (cancelled() || gone(entry)) return false;

    // The application counts as asked already when one of its windows is active.
    const std::optional<quint64> active = m_server.activeWindow();
    const std::optional<WindowFacts> activeFacts = active ? m_server.facts(*active) : std::nullopt;
    bool requestAccepted = activeFacts && applicationKey(*activeFacts) == entry.application;
    const bool focused = focus(entry, cancelled);
    if (cancelled()) return false;
    if (!requestAccepted) {
        if (entry.window) {
            requestAccepted = focused;
        } else if (const std::optional<quint64> front = frontWindowOf(entry.application)) {
            requestAccepted = m_server.activate(*front) == WindowServer::Status::Done;
        }
    }
    const AppActivationOutcome outcome = complete(entry, requestAccepted, cancelled);
    if (cancelled() || !outcome.accepted) return false;
    if (!focused || outcome.usedLaunchServices) {
        // Reopened through the desktop, or the first focus failed: focus once more.
        const bool again = focus(entry, cancelled);
        if (cancelled() || !again) return false;
    }
    if (!entry.tab) return true;
    // The tab last, once its window is in front; one that cannot be switched to fails the
    // activation even though its window came forward.
    const bool switched = switchToTab(*entry.tab);
    return !cancelled() && switched;
}

bool LiveAccessibilityWindows::closeApplication(WindowServer& server, ApplicationKey application) {
    // The empty key is no application: never every window that names no process.
    if (application.isNull()) return false;
    bool asked = false;
    for (const WindowFacts& facts : server.windows())
        if (applicationKey(facts) == application && facts.kind != WindowKind::Other &&
            server.requestClose(facts.window) == WindowServer::Status::Done)
            asked = true;
    return asked;
}
