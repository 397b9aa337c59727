/*
 * Takes one shortcut over through a KeyTap and turns its key events into calls to the owner.
 * start() ends the former run, checks that a grab is possible and not known to be held elsewhere,
 * then starts the tap; the outcome goes out through report(). Key events pass through the policy
 * under a lock, and what it decides is queued to this object's thread. Each start, stop and
 * failure raises m_generation, which turns queued calls of an earlier run into no-ops. start(),
 * stop() and recheck() change members without a lock, so they belong on the main thread.
 */
#include "windows/switcher/LiveSystemShortcutInterceptor.h"

#include "core/HotKeyManager.h"
#include "platform/KeyCodes.h"
#include "platform/KeyTap.h"

#include <QPointer>

LiveSystemShortcutInterceptor::LiveSystemShortcutInterceptor(KeyTap* tap, std::function<bool()> permitted,
                                                             std::function<bool()> blocked, QObject* parent)
    : QObject(parent), m_tap(tap), m_permitted(std::move(permitted)), m_blocked(std::move(blocked)) {}

// Ends the tap without going through report(), so onStatusChange is not run during destruction.
LiveSystemShortcutInterceptor::~LiveSystemShortcutInterceptor() {
    ++m_generation;
    if (m_tap && m_running) m_tap->stop();
}

LocalizedText LiveSystemShortcutInterceptor::permissionText() {
    return {"Do przejęcia skrótu pulpitu potrzebna jest sesja X11. Do tego czasu skrót pozostaje obsługiwany przez "
            "pulpit.",
            "Taking over the desktop's shortcut needs an X11 session. Until then, the shortcut remains handled by the "
            "desktop."};
}

// Picks one of four texts from two facts: whether the window manager is known to hold the grab,
// and whether it gave a name. With byManager false and an empty name, the text speaks of another
// program and names none.
LocalizedText LiveSystemShortcutInterceptor::couldNotStartText(const VaneShortcut& shortcut,
                                                              const QString& windowManager, bool byManager) {
    const QString label = shortcut.label();
    if (byManager && windowManager.isEmpty())
        return LocalizedText{"Nie udało się przechwycić %1: menedżer okien trzyma ten skrót. Zwolnij go w ustawieniach "
                             "klawiatury menedżera okien i odśwież status.",
                             "The key grab for %1 could not start: the window manager holds it. Free it in the window "
                             "manager's keyboard settings and refresh status."}
            .arg(label);
    // The name is the window manager's own: put in last, so nothing in it is read as a place holder.
    if (byManager)
        return LocalizedText{"Nie udało się przechwycić %1: menedżer okien %2 trzyma ten skrót. Zwolnij go w "
                             "ustawieniach klawiatury menedżera okien i odśwież status.",
                             "The key grab for %1 could not start: the window manager %2 holds it. Free it in the "
                             "window manager's keyboard settings and refresh status."}
            .arg(label, windowManager);
    // Another client's grab: often the manager's, but nothing says whose.
    if (windowManager.isEmpty())
        return LocalizedText{"Nie udało się przechwycić %1: trzyma go inny program, na przykład menedżer okien. "
                             "Zwolnij go tam i odśwież status.",
                             "The key grab for %1 could not start: another program, such as the window manager, holds "
                             "it. Free it there and refresh status."}
            .arg(label);
    return LocalizedText{"Nie udało się przechwycić %1: trzyma go inny program, na przykład menedżer okien %2. "
                         "Zwolnij go tam i odśwież status.",
                         "The key grab for %1 could not start: another program, such as the window manager %2, "
                         "holds it. Free it there and refresh status."}
        .arg(label, windowManager);
}

LocalizedText LiveSystemShortcutInterceptor::notActiveText() {
    return {"Przechwytywanie skrótu nie jest aktywne.", "Shortcut interception is not active."};
}

LocalizedText LiveSystemShortcutInterceptor::disabledText() {
    return {"Połączenie z ekranem zostało utracone; przejmowanie skrótu jest wyłączone.",
            "The connection to the display was lost; shortcut interception is off."};
}

void LiveSystemShortcutInterceptor::report(bool running, const std::optional<LocalizedText>& message) {
    if (onStatusChange) onStatusChange(running, message);
}

// The flag alone is not enough: when the tap is lost, m_running stays true until the queued onLost
// call has run, so the tap is asked as well.
bool LiveSystemShortcutInterceptor::isRunning() const { return m_running && m_tap && m_tap->isRunning(); }

bool LiveSystemShortcutInterceptor::start(const VaneShortcut& shortcut, std::function<void()> onModifierRelease,
                                          std::function<void()> onCancel, std::function<void(bool)> invoke) {
    // This also reports (false, nullopt), so the owner of a successful start hears not running
    // first and running second.
    stop();
    // An empty m_permitted counts as permission. Past this check m_tap is not null, which
    // reportNotRunning() relies on when it asks for the window manager's name.
    if (!m_tap || !m_tap->isAvailable() || (m_permitted && !m_permitted())) {
        report(false, permissionText());
        return false;
    }
    // Found held by another client before: not tried again until something shows it let go.
    if (const std::optional<qint32> held = heldCombinations ? heldCombinations->heldElsewhere(shortcut) : std::nullopt)
        return reportNotRunning(shortcut, true, *held == HotKeys::KeptByWindowManager);
    const quint64 generation = ++m_generation;
    // Held by shared pointer because the event callback keeps a copy: the lock and policy last as
    // long as the callback does, whatever becomes of this object. Each start gets a fresh policy,
    // so no switching state carries over.
    auto shared = std::make_shared<Shared>();
    shared->policy.shortcut = shortcut;
    QPointer<LiveSystemShortcutInterceptor> self(this);

    // Runs on the main thread: drops anything of an earlier start.
    auto current = [self, generation] { return self && self->m_generation == generation; };
    auto deliver = [=](SystemShortcutPolicy::Decision decision) {
        // Queued, so an event that arrives while m_tap->start() has not yet returned is handled
        // after m_running is set; a direct call would find the run not started and drop it.
        QMetaObject::invokeMethod(self, [=] {
            // Checked when the call runs, not when it was queued, since a stop or a lost tap may
            // come in between. The current() test goes first because it also covers a deleted
            // object.
            if (!current() || !self->isRunning()) return;
            if (self->m_blocked && self->m_blocked()) return;
            if (decision == SystemShortcutPolicy::Decision::cancel) {
                if (onCancel) onCancel();
            } else if (invoke) {
                invoke(decision == SystemShortcutPolicy::Decision::previous);
            }
        }, Qt::QueuedConnection);
    };
    // Unlike a decision, a release is not held back by m_blocked.
    auto released = [=] {
        QMetaObject::invokeMethod(self, [=] {
            if (current() && self->isRunning() && onModifierRelease) onModifierRelease();
        }, Qt::QueuedConnection);
    };

    auto onEvent = [shared, deliver, released](const KeyTapEvent& event) {
        std::optional<SystemShortcutPolicy::Decision> decision;
        bool release = false;
        bool switching = false;
        {
            // The lock covers just the policy. Delivery comes after the block, from local copies,
            // so no callback is posted with the lock held.
            std::lock_guard guard(shared->lock);
            switch (event.type) {
            case KeyTapEvent::Type::KeyDown: {
                const auto d = shared->policy.keyDown(event.keyCode, event.modifiers);
                // Only these three outcomes go to the owner; any other leaves the decision empty
                // and nothing is queued.
                if (d == SystemShortcutPolicy::Decision::next || d == SystemShortcutPolicy::Decision::previous ||
                    d == SystemShortcutPolicy::Decision::cancel)
                    decision = d;
                break;
            }
            case KeyTapEvent::Type::KeyUp: shared->policy.keyUp(event.keyCode); break;
            case KeyTapEvent::Type::Modifiers: release = shared->policy.modifierReleased(event.modifiers); break;
            }
            // Read after the event was applied and under the same lock, so the tap is told the
            // state this very event led to.
            switching = shared->policy.switching;
        }
        if (decision) deliver(*decision);
        if (release) released();
        return switching;
    };
    auto onLost = [self, generation] {
        QMetaObject::invokeMethod(self, [self, generation] {
            // A loss from a run that was since stopped or replaced must not clear m_running of the
            // new one.
            if (!self || self->m_generation != generation) return;
            self->m_running = false;
            self->report(false, disabledText());
        }, Qt::QueuedConnection);
    };

    // Shift is left out of the modifiers passed for escape: a shortcut with Shift and one other
    // modifier passes just the other one.
    const quint32 escapeModifiers = shortcut.modifiers & ~KeyCodes::kShift;
    const KeyTap::Status status = m_tap->start(shortcut.keyCode, shortcut.modifiers, escapeModifiers, onEvent, onLost);
    // Noted for success as well as failure, so a combination remembered as held is updated once a
    // grab works.
    noteFound(shortcut, status);
    if (status == KeyTap::Status::Running) {
        m_running = true;
        m_shortcut = shortcut;
        report(true, std::nullopt);
        return true;
    }
    return reportNotRunning(shortcut, status == KeyTap::Status::Taken, m_tap->takenByWindowManager());
}

std::optional<bool> LiveSystemShortcutInterceptor::recheck(const VaneShortcut& shortcut) {
    // An empty result means no look was taken, because nothing runs or it runs with another
    // shortcut; false means the look found the grab gone.
    if (!isRunning() || m_shortcut != shortcut) return std::nullopt;
    const KeyTap::Status status = m_tap->recheck();
    noteFound(shortcut, status);
    if (status == KeyTap::Status::Running) return true;
    return reportNotRunning(shortcut, status == KeyTap::Status::Taken, m_tap->takenByWindowManager());
}

void LiveSystemShortcutInterceptor::noteFound(const VaneShortcut& shortcut, KeyTap::Status status) {
    // Unavailable tells nothing about who holds the combination, so the memory is left as it was.
    if (!heldCombinations || status == KeyTap::Status::Unavailable) return;
    // The tap grabs the key wherever any group has it: what it finds holds in every group.
    const qint32 found = status == KeyTap::Status::Running ? qint32(HotKeys::NoError)
                         : m_tap->takenByWindowManager()   ? qint32(HotKeys::KeptByWindowManager)
                                                           : qint32(HotKeys::AlreadyTaken);
    heldCombinations->noteGrab(shortcut, found, true);
}

bool LiveSystemShortcutInterceptor::reportNotRunning(const VaneShortcut& shortcut, bool taken, bool byManager) {
    // Raised here too, so events the tap queued before the failure no longer match and are
    // dropped.
    ++m_generation;
    m_running = false;
    report(false, taken ? couldNotStartText(shortcut, m_tap->windowManagerName(), byManager) : notActiveText());
    return false;
}

void LiveSystemShortcutInterceptor::stop() {
    ++m_generation;
    // The tap is stopped only if a start succeeded, so stop() may be called again or before the
    // first start; the status is reported each time.
    if (m_tap && m_running) m_tap->stop();
    m_running = false;
    report(false, std::nullopt);
}
