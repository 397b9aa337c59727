#include "windows/views/KeyboardHold.h"

#include "core/HotKeyManager.h"
#include "ui/ShortcutRecorder.h"

#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {
// The key grab that delivered the shortcut opening the window holds the keyboard until its key
// comes up.
constexpr int kHoldRetryMs = 10;
constexpr int kHoldAttempts = 100;
}  // namespace

KeyboardHold::KeyboardHold(QWidget& window, HotKeyManager* keys, Own own)
    : m_window(window), m_keys(keys), m_own(std::move(own)) {
    m_retry.setInterval(kHoldRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &KeyboardHold::tryGrab);
}

KeyboardHold::KeyboardHold(QWidget& window, HotKeyManager* keys) : KeyboardHold(window, keys, Own{{}, false}) {}

KeyboardHold::~KeyboardHold() { letGo(); }

void KeyboardHold::tell(bool held) {
    if (!m_keys || held == m_told) return;
    m_told = held;
    m_keys->setKeyboardHeld(held);
}

void KeyboardHold::take() {
    m_attempts = 0;
    // Told before the grab: a shortcut pressed while the window comes or goes acts once, in order.
    tell(true);
    if (!m_holds) tryGrab();
}

void KeyboardHold::tryGrab() {
    QWindow* window = m_window.windowHandle();
    if (!m_window.isVisible() || !window) {
        m_retry.stop();
        if (!m_holds) tell(false);
        return;
    }
    if (window->setKeyboardGrabEnabled(true)) {
        m_holds = true;
        m_retry.stop();
        m_window.grabKeyboard();
        emit held();
        return;
    }
    if (++m_attempts >= kHoldAttempts) {
        m_retry.stop();
        tell(false);
    } else if (!m_retry.isActive()) {
        m_retry.start();
    }
}

void KeyboardHold::letGo() {
    m_retry.stop();
    if (m_holds) {
        m_window.releaseKeyboard();
        if (QWindow* window = m_window.windowHandle()) window->setKeyboardGrabEnabled(false);
    }
    m_holds = false;
    // After the grab went: the service waits for the window's release to be in effect.
    tell(false);
}

KeyboardHold::Claim KeyboardHold::claim(const QKeyEvent& press) {
    // Never plain typing: a combination with Ctrl, Alt or Super (Shift at most besides).
    const Qt::KeyboardModifiers held = press.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!m_keys || !held) return Claim::Window;
    const std::optional<VaneShortcut> pressed = ShortcutRecorder::combination(&press, *m_keys);
    if (!pressed) return Claim::Window;
    // X's key code and server time tell the service's copy of the same press.
    const std::optional<HotKeyManager::OwnPress> own =
        m_keys->pressOwn(*pressed, press.nativeScanCode(), quint32(press.timestamp()));
    if (!own) return Claim::Window;
    const bool kept = own->switcherKey ? m_own.switcherKey : own->id && m_own.ids.contains(*own->id);
    return kept ? Claim::Kept : Claim::Other;
}
