/*
 * Watches one application's focused window and hands its frame to a callback once a change has
 * gone quiet and no button is held. observe() connects the signals and binds a window; a change
 * notice marks it dirty and starts the timer, whose ticks wait for the release and the quiet. The
 * frame is then read off the main thread and compared on the main thread with the last known one.
 * The generation, raised by each binding and stop, lets a returning read tell that it is out of
 * date.
 */
#include "windows/layouts/WindowPlacementObserver.h"

#include "platform/PointerWatch.h"
#include "platform/WindowServer.h"
#include "windows/SnapWindowReader.h"

#include <QPointer>

WindowPlacementObserver::WindowPlacementObserver(Services services, Settled settled, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_settled(std::move(settled)) {
    if (!m_services.now) m_services.now = [] { return qint64(0); };
    m_timer.setInterval(kWakeMs);
    connect(&m_timer, &QTimer::timeout, this, &WindowPlacementObserver::settleTick);
}

WindowPlacementObserver::~WindowPlacementObserver() { stop(); }

void WindowPlacementObserver::observe(ApplicationKey application) {
    // Already following it: starting again would take the window's frame as it is now for its
    // resting place, and a move made meanwhile would never be reported. Focus moves inside the
    // application re-bind on their own.
    if (m_application && *m_application == application) return;
    stop();
    WindowServer* windows = m_services.windows;
    // The earlier watch has ended by now, so a refusal here leaves the observer idle rather than
    // on the previous application.
    if (application == ApplicationKey::ofProcess(m_services.ownPid) || !windows || !windows->isTrusted() ||
        !m_services.pointer)
        return;
    m_application = application;
    m_activation = connect(windows, &WindowServer::activeWindowChanged, this, [this] {
        // Focus moving between this application's windows re-binds; another application's
        // activation is the owner's to report through a new observe().
        const std::optional<WindowElement> focused = focusedWindowOfApplication();
        // Also true when another application becomes active: no window is focused here then, so
        // the old one is let go, while the application is kept and binds again when it regains
        // focus.
        if (focused != m_window) bindWindow();
    });
    m_changes = connect(m_services.pointer, &PointerWatch::windowChanged, this, &WindowPlacementObserver::windowChanged);
    m_release = connect(m_services.pointer, &PointerWatch::event, this, [this](const PointerEvent& event) {
        if (event.kind == PointerEvent::Kind::Release) scheduleIfReleased();
    });
    bindWindow();
}

void WindowPlacementObserver::stop() {
    // A read under way now carries an old number and returns before touching any state, so the
    // flags below can be cleared at once.
    ++m_generation;
    m_timer.stop();
    m_reading = false;
    m_dirty = false;
    disconnect(m_activation);
    disconnect(m_changes);
    disconnect(m_release);
    if (m_window && m_services.pointer) m_services.pointer->unwatchWindow(*m_window);
    m_application.reset();
    m_window.reset();
    m_lastFrame.reset();
}

std::optional<WindowElement> WindowPlacementObserver::focusedWindowOfApplication() const {
    WindowServer* windows = m_services.windows;
    if (!m_application || !windows) return std::nullopt;
    if (const std::optional<quint64> active = windows->activeWindow())
        if (const std::optional<WindowFacts> facts = windows->facts(*active); facts && applicationKey(*facts) == *m_application)
            return facts->window;
    return std::nullopt;
}

void WindowPlacementObserver::bindWindow() {
    ++m_generation;
    m_timer.stop();
    m_reading = false;
    m_dirty = false;
    if (m_window && m_services.pointer) m_services.pointer->unwatchWindow(*m_window);
    m_window.reset();
    m_lastFrame.reset();
    const std::optional<WindowElement> window = focusedWindowOfApplication();
    if (!window) return;
    m_window = window;
    // The frame at binding is the baseline: a change notice that leaves the window there reports
    // nothing. If it can't be read, the first frame read later counts as a move.
    if (const std::optional<WindowFacts> facts = m_services.windows->facts(*window))
        m_lastFrame = SnapWindowReader::decode(*facts).frame;
    m_services.pointer->watchWindow(*window);
}

void WindowPlacementObserver::windowChanged(quint64 window) {
    if (!m_window || window != *m_window) return;
    m_dirty = true;
    // Each change restarts the quiet period through this time; a timer already running is left
    // alone.
    m_lastChange = m_services.now();
    scheduleIfReleased();
}

// Does nothing during a read, because the read's return calls this again when a change came
// meanwhile.
void WindowPlacementObserver::scheduleIfReleased() {
    // While a button is held the loop only waits for its release: a release the pointer watch
    // does not see (it may be stopped) still ends the wait.
    if (!m_dirty || m_timer.isActive() || m_reading) return;
    m_timer.start();
}

void WindowPlacementObserver::settleTick() {
    if (!m_dirty || m_reading) return;
    // Returning here or below leaves the timer running, so the next tick tries again. With the
    // last change at 100 ms, a tick at 120 waits (20 is under 25) and the one at 155 reads.
    if (m_services.pointer->buttonsDown()) return;
    if (m_services.now() - m_lastChange < kQuietMs) return;
    m_timer.stop();
    // Cleared before the read, so that a change arriving during it sets the flag again and gets a
    // pass of its own.
    m_dirty = false;
    if (!m_window) return;
    const WindowElement window = *m_window;
    const quint64 generation = m_generation;
    WindowServer* windows = m_services.windows;
    // The observer may be destroyed before the answer comes back, so the worker uses only copied
    // values and the main-thread part checks this pointer.
    QPointer<WindowPlacementObserver> self(this);
    m_reading = true;
    m_services.background([=]() -> std::function<void()> {
        const std::optional<WindowFacts> facts = windows->facts(window);
        const std::optional<SnapWindowMetadata> metadata =
            facts ? std::optional(SnapWindowReader::decode(*facts)) : std::nullopt;
        return [=] {
            // The reading flag is left as it is here: after a re-binding it may belong to a newer
            // read.
            if (!self || self->m_generation != generation) return;
            self->m_reading = false;
            if (self->m_window != window) return;
            if (metadata && metadata->frame && self->m_lastFrame != metadata->frame) {
                self->m_lastFrame = metadata->frame;
                if (self->m_settled) self->m_settled(window, *metadata);
            }
            // The callback may have destroyed or stopped the observer, hence the second check.
            if (self && self->m_dirty) self->scheduleIfReleased();
        };
    });
}
