/*
 * Turns intercepted quit keys into decisions to swallow them, pass them on or quit an application.
 * On the main thread, syncState() copies the rules and starts or stops the interceptor to match
 * the preferences. The interceptor then calls key() and wake(), which run the confirmation against
 * that copy under m_lock. Both hand the resulting effects to apply(), which delivers a quit at
 * once but queues capsule changes for the main thread.
 */
#include "quit/LiveQuitProtectionManager.h"

#include "quit/LiveQuitProtectionPreferences.h"
#include "quit/QuitCapsule.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include <chrono>

LiveQuitProtectionManager::LiveQuitProtectionManager(LiveQuitProtectionPreferences& preferences, QuitKeys* keys,
                                                     std::unique_ptr<QuitCapsule> capsule, QObject* parent)
    : QuitProtectionManager(parent), m_preferences(preferences), m_keys(keys), m_capsule(std::move(capsule)) {
    // A steady clock keeps deadlines unaffected by changes to the system time.
    clock = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    connect(&m_preferences, &QuitProtectionPreferences::configChanged, this, &LiveQuitProtectionManager::syncState);
}

LiveQuitProtectionManager::~LiveQuitProtectionManager() {
    // Listener calls must end before the members they use are destroyed.
    if (m_running && m_keys) m_keys->stop();
}

void LiveQuitProtectionManager::syncState() {
    {
        // The lock is released before m_keys is called, so a listener call waiting for it can
        // finish.
        std::lock_guard guard(m_lock);
        m_rules = m_preferences.rules();
    }
    if (m_running) m_keys->refresh();
    // Without an interceptor this stays false, so m_running never becomes true and the unchecked
    // m_keys calls are not reached.
    const bool wanted = m_preferences.enabled() && m_keys;
    if (wanted && !m_running) {
        // A failed start leaves m_running false, so the next syncState() tries again.
        m_running = m_keys->start(this);
        if (m_running) emit changed();
    } else if (!wanted && m_running) {
        stop();
    }
}

void LiveQuitProtectionManager::stop() {
    if (m_running) {
        m_keys->stop();  // no listener call runs after this
        m_running = false;
        emit changed();
    }
    // These effects are dropped; the capsule is hidden directly below.
    QuitEffects effects;
    {
        std::lock_guard guard(m_lock);
        m_confirmation.reset(effects);
    }
    if (m_capsule) m_capsule->hide();
}

bool LiveQuitProtectionManager::key(const QuitKeyEvent& event) {
    std::lock_guard guard(m_lock);
    const qint64 now = clock();
    QuitEffects effects;
    bool swallow = false;
    using Kind = QuitKeyEvent::Kind;
    if (event.kind == Kind::ActiveWindowChanged) {
        m_confirmation.frontChanged(event.window, effects);
        // Here the result tells whether the newly active window is protected; no key is involved.
        swallow = event.window != 0 && m_rules.shouldProtect(event.desktopId);
    } else {
        QuitKeyInput input;
        input.kind = event.kind == Kind::QPress        ? QuitKeyInput::Kind::QPress
                     : event.kind == Kind::QRelease    ? QuitKeyInput::Kind::QRelease
                     : event.kind == Kind::EscapePress ? QuitKeyInput::Kind::EscapePress
                                                       : QuitKeyInput::Kind::ControlReleased;
        input.autoRepeat = event.autoRepeat;
        input.front = QuitTarget{event.pid, event.window, event.desktopId};
        // Only a press needs this: the confirmation settles the other kinds before it looks at
        // protectedApp.
        if (event.kind == Kind::QPress) input.protectedApp = event.window != 0 && m_rules.shouldProtect(event.desktopId);
        swallow = m_confirmation.key(input, m_rules, now, effects);
    }
    apply(effects, now);
    return swallow;
}

qint64 LiveQuitProtectionManager::wake() {
    std::lock_guard guard(m_lock);
    const qint64 now = clock();
    QuitEffects effects;
    // Expiring first means a deadline already reached is not reported again. With a deadline of
    // 5800, a call at 5300 returns 500; one at 5800 ends the wait and returns -1.
    m_confirmation.expire(now, effects);
    apply(effects, now);
    const auto deadline = m_confirmation.nextDeadline();
    return deadline ? std::max<qint64>(0, *deadline - now) : -1;
}

bool LiveQuitProtectionManager::wantsEscape() {
    std::lock_guard guard(m_lock);
    return m_confirmation.wantsEscape();
}

void LiveQuitProtectionManager::apply(const QuitEffects& effects, qint64 now) {
    // The application the hold began in gets the quit, or nobody when it is gone.
    if (effects.quit && effects.quit->window) m_keys->deliverQuit(effects.quit->window, effects.quit->pid);
    if (effects.capsule == QuitEffects::Capsule::unchanged) return;
    const QuitEffects::Capsule capsule = effects.capsule;
    const qint64 deadlineMs = effects.holdDeadline;
    const qint64 nowMs = now;
    // The deadline is on the steady clock, so only its distance from now carries over: 5800 at
    // 5000 becomes wall time plus 800 ms. Taking the wall time before queueing keeps a busy event
    // loop from pushing it later.
    const QDateTime wallNow = QDateTime::currentDateTimeUtc();
    QMetaObject::invokeMethod(
        this,
        [this, capsule, deadlineMs, nowMs, wallNow] {
            if (!m_capsule) return;
            // Hiding comes before the HUD check, so a capsule already on screen still goes away
            // after the HUD is switched off.
            if (capsule == QuitEffects::Capsule::hidden) return m_capsule->hide();
            if (!m_rules.showFeedbackHUD) return;
            const bool english = m_preferences.useEnglishHUDText();
            const QString detail = QuitProtectionTexts::capsuleDetail(english);
            if (capsule == QuitEffects::Capsule::hold)
                m_capsule->show(QuitProtectionTexts::capsuleTitle(QuitProtectionMode::hold, english), detail,
                                wallNow.addMSecs(deadlineMs - nowMs));
            else
                m_capsule->show(QuitProtectionTexts::capsuleTitle(QuitProtectionMode::doublePress, english), detail,
                                std::nullopt);
        },
        Qt::QueuedConnection);
}
