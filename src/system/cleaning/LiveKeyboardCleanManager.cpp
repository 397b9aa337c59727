/*
 * Runs the keyboard-cleaning mode. startCleaningMode() suspends the hot keys, covers the screens,
 * arms a fail-safe timer and starts the keyboard grab; endCleaningMode() undoes all of it, whether
 * a finished hold, the timer, the grab or a failure asked for the end. Callbacks from timers and
 * the grab arrive as queued calls that carry the number of the activation they belong to, so
 * leftovers of an earlier run are dropped. The unlock hold is a chain of one-shot timer steps with
 * a number of its own.
 */
#include "system/cleaning/LiveKeyboardCleanManager.h"

#include "core/HotKeyManager.h"
#include "core/Localization.h"
#include "platform/UserNotifications.h"
#include "system/cleaning/CleaningCovers.h"

#include <QPointer>
#include <QUuid>

LiveKeyboardCleanManager::LiveKeyboardCleanManager(Services services, QObject* parent)
    : KeyboardCleanManager(parent), m_services(std::move(services)) {
    // The clock is used without a null check further on, so a missing one is replaced here; the
    // other services may stay null and are tested at each use.
    if (!m_services.clock) m_services.clock = Clock::system();
}

LiveKeyboardCleanManager::~LiveKeyboardCleanManager() {
    // The grab's handlers must not outlive the manager; the mode is otherwise left as it is.
    if (m_services.grab && m_active) m_services.grab->stop();
}

// Queues the call, so it runs after the timer's callback has returned; endCleaningMode() resets
// the timer handles and would otherwise do so inside that callback. The activation is compared
// when the call runs, not when it is queued.
void LiveKeyboardCleanManager::later(quint64 activation, std::function<void()> call) {
    QPointer<LiveKeyboardCleanManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, activation, call = std::move(call)] {
            if (self && self->m_active && self->m_activation == activation) call();
        },
        Qt::QueuedConnection);
}

void LiveKeyboardCleanManager::startCleaningMode() {
    if (m_active) return;
    // An error from an earlier attempt must not be taken for one of this attempt.
    m_lastError.reset();
    if (!m_services.grab || !m_services.grab->isAvailable()) {
        // Without the grab every key would reach the application in front.
        failWith({"Blokada klawiatury działa tylko w sesji X11. Tryb czyszczenia klawiatury nie został włączony.",
                  "Locking the keyboard works only in an X11 session. Keyboard cleaning mode was not turned on."});
        return;
    }
    // Example: a call queued by activation 4 that runs after the mode was ended and started again
    // finds 5 here and is dropped.
    const quint64 activation = ++m_activation;
    if (m_services.hotKeys) m_services.hotKeys->setSuspended(true);
    // The state is set before cover() receives the manager, so the covers do not start from the
    // previous run's values.
    m_active = true;
    m_unlockProgress = 0;
    if (m_services.covers) m_services.covers->cover(*this);
    // Ends the mode after kFailSafeMs even if no unlock gesture is completed.
    m_failSafe = m_services.clock->singleShot(kFailSafeMs, [this, activation] {
        later(activation, [this] { endCleaningMode(); });
    });

    // The grab's handlers run on its own thread; each hands over to the main thread.
    QPointer<LiveKeyboardCleanManager> self(this);
    auto onMain = [self, activation](std::function<void(LiveKeyboardCleanManager&)> call) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, activation, call] {
                if (self && self->m_active && self->m_activation == activation) call(*self);
            },
            Qt::QueuedConnection);
    };
    // The first handler reports how the grab went, the second ends the mode without an error, and
    // the third ends it with one.
    m_services.grab->start(
        [onMain](KeyboardGrab::Status status) {
            onMain([status](LiveKeyboardCleanManager& m) { m.grabStarted(status); });
        },
        [onMain] { onMain([](LiveKeyboardCleanManager& m) { m.endCleaningMode(); }); },
        [onMain] {
            onMain([](LiveKeyboardCleanManager& m) {
                m.failWith({"Blokada klawiatury została przerwana. Tryb czyszczenia klawiatury został wyłączony.",
                            "The keyboard lock was interrupted. Keyboard cleaning mode was turned off."});
            });
        });
    emit changed();
}

void LiveKeyboardCleanManager::grabStarted(KeyboardGrab::Status status) {
    switch (status) {
    case KeyboardGrab::Status::Grabbed:
        // The mode was turned on before the grab answered, so success leaves nothing to do.
        return;
    case KeyboardGrab::Status::Refused:
        failWith({"Nie udało się zablokować klawiatury, bo trzyma ją inny program. Tryb czyszczenia klawiatury "
                  "został wyłączony.",
                  "The keyboard could not be locked because another program holds it. Keyboard cleaning mode was "
                  "turned off."});
        return;
    case KeyboardGrab::Status::Unavailable:
        failWith({"Blokada klawiatury działa tylko w sesji X11. Tryb czyszczenia klawiatury został wyłączony.",
                  "Locking the keyboard works only in an X11 session. Keyboard cleaning mode was turned off."});
        return;
    }
}

// Ends the mode first and stores the message afterwards. If the mode was on, endCleaningMode() has
// already emitted changed() without the new message, so listeners can read the error only from the
// last signal. Without a notification service the error is still kept.
void LiveKeyboardCleanManager::failWith(const LocalizedText& message) {
    endCleaningMode();
    m_lastError = message;
    if (m_services.notifications) {
        UserNotification n;
        n.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        n.title = locDirect("Tryb czyszczenia klawiatury", "Keyboard Cleaning Mode");
        n.body = message.current();
        n.playsSound = true;
        m_services.notifications->deliver(n);
    }
    emit changed();
}

void LiveKeyboardCleanManager::endCleaningMode() {
    if (!m_active) return;
    // May emit changed() while m_active is still true, if a hold had made progress; the signal at
    // the end of this method is the one that shows the mode as off.
    cancelHoldProgress();
    if (m_services.grab) m_services.grab->stop();
    if (m_services.covers) m_services.covers->uncover();
    m_failSafe.reset();
    if (m_services.hotKeys) m_services.hotKeys->setSuspended(false);
    m_active = false;
    m_unlockProgress = 0;
    emit changed();
}

void LiveKeyboardCleanManager::startHoldProgress() {
    m_unlockProgress = 0;
    ++m_hold;
    m_holdTimer.reset();
    // Outside the mode a press only resets the progress; no timer is started.
    if (m_active) scheduleHoldStep();
    emit changed();
}

// Arms one step only; holdStep() arms the next. The step remembers both the activation and the
// hold it belongs to.
void LiveKeyboardCleanManager::scheduleHoldStep() {
    const quint64 activation = m_activation;
    const quint64 hold = m_hold;
    m_holdTimer = m_services.clock->singleShot(kHoldStepMs, [this, activation, hold] {
        later(activation, [this, hold] { holdStep(hold); });
    });
}

void LiveKeyboardCleanManager::holdStep(quint64 hold) {
    // A step already queued cannot be recalled by resetting the timer, so its number is compared
    // with the current hold's.
    if (hold != m_hold || !m_holdTimer) return;  // cancelled meanwhile
    m_unlockProgress += kHoldStep;
    // With a step of 0.25, the fourth would reach 1. Ending sets the progress back to 0 before it
    // signals, so listeners do not read a full value.
    if (m_unlockProgress >= 1) {
        endCleaningMode();
        return;
    }
    scheduleHoldStep();
    emit changed();
}

void LiveKeyboardCleanManager::cancelHoldProgress() {
    ++m_hold;
    m_holdTimer.reset();
    // Signals only if there was progress to take back, so letting go without a running hold stays
    // silent.
    const bool wasShown = m_unlockProgress != 0;
    m_unlockProgress = 0;
    if (wasShown) emit changed();
}
