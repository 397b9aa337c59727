#include "quit/QuitConfirmation.h"

void QuitConfirmation::cancel(QuitEffects& effects) {
    if (m_state != State::idle) effects.capsule = QuitEffects::Capsule::hidden;
    m_state = State::idle;
    m_deadline = 0;
}

void QuitConfirmation::reset(QuitEffects& effects) {
    cancel(effects);
    m_swallowNextKeyUp = false;
    m_target = {};
}

void QuitConfirmation::frontChanged(quint64 window, QuitEffects& effects) {
    if (m_state != State::idle && window != m_target.window) cancel(effects);
}

std::optional<qint64> QuitConfirmation::nextDeadline() const {
    if (m_state == State::idle) return std::nullopt;
    return m_deadline;
}

void QuitConfirmation::expire(qint64 now, QuitEffects& effects) {
    if (m_state == State::idle || now < m_deadline) return;
    if (m_state == State::doublePressPending) {
        cancel(effects);
        return;
    }
    // The hold ran out while the key was still down: quit the application the hold began in.
    cancel(effects);
    m_swallowNextKeyUp = true;
    effects.quit = m_target;
}

bool QuitConfirmation::key(const QuitKeyInput& input, const QuitProtectionRules& rules, qint64 now,
                           QuitEffects& effects) {
    using Kind = QuitKeyInput::Kind;
    // Expire first, so a press that comes after the window closed starts a new wait.
    if (input.kind == Kind::QPress) expire(now, effects);
    switch (input.kind) {
    case Kind::EscapePress:
        if (m_state == State::idle) return false;
        cancel(effects);
        return true;
    case Kind::ControlReleased:
        if (m_state == State::holding) cancel(effects);
        return false;
    case Kind::QRelease:
        if (m_swallowNextKeyUp) {
            m_swallowNextKeyUp = false;
            return true;
        }
        if (m_state == State::holding) {
            cancel(effects);  // let go before the time ran out
            return true;
        }
        return m_state == State::doublePressPending;
    case Kind::QPress:
        break;
    }

    if (!input.protectedApp) return false;
    // A fresh press means the key-up owed from an earlier one has come and gone (perhaps to the
    // application, past the grab): only this press's key-up may still be swallowed.
    if (!input.autoRepeat) m_swallowNextKeyUp = false;
    if (rules.mode == QuitProtectionMode::doublePress) {
        if (m_state == State::doublePressPending) {
            // Any press counts as the second one, a repeat of the first included.
            cancel(effects);
            m_swallowNextKeyUp = true;
            effects.quit = input.front;
            return true;
        }
        if (!input.autoRepeat && m_state == State::idle) {
            m_state = State::doublePressPending;
            m_target = input.front;
            m_deadline = now + rules.doublePressMs();
            if (rules.showFeedbackHUD) effects.capsule = QuitEffects::Capsule::doublePress;
        }
        return true;
    }
    if (!input.autoRepeat && m_state == State::idle) {
        m_state = State::holding;
        m_target = input.front;
        m_deadline = now + rules.holdMs();
        if (rules.showFeedbackHUD) {
            effects.capsule = QuitEffects::Capsule::hold;
            effects.holdDeadline = m_deadline;
        }
    }
    return true;  // repeats neither start nor restart a hold
}
