#include "ui/ShortcutRecorder.h"

#include "core/HotKeyManager.h"
#include "core/Localization.h"
#include "platform/KeyCodes.h"

#include <QApplication>
#include <QKeyEvent>

namespace {
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// Qt calls the Super key Meta on X11; the stored form calls it Command.
quint32 storedModifiers(Qt::KeyboardModifiers modifiers) {
    quint32 mask = 0;
    if (modifiers & Qt::MetaModifier) mask |= KeyCodes::kCommand;
    if (modifiers & Qt::AltModifier) mask |= KeyCodes::kOption;
    if (modifiers & Qt::ControlModifier) mask |= KeyCodes::kControl;
    if (modifiers & Qt::ShiftModifier) mask |= KeyCodes::kShift;
    return mask;
}
}  // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent, HotKeyManager* manager)
    : QPushButton(parent), m_manager(manager ? manager : &HotKeyManager::shared()) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(locDirect("Zmień skrót klawiszowy", "Change keyboard shortcut"));
    showTitle();
    connect(this, &QPushButton::clicked, this, &ShortcutRecorder::beginRecording);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &ShortcutRecorder::showTitle);
    connect(m_manager, &HotKeyManager::pressedWhileRecording, this, &ShortcutRecorder::handleDesktopPress);
    // A symbol key is named as the layout in use shows it.
    connect(m_manager, &HotKeyManager::windowManagerChanged, this, &ShortcutRecorder::showTitle);
}

ShortcutRecorder::~ShortcutRecorder() {
    // A recorder that goes away mid-recording must not leave the shortcuts released.
    if (m_recording) m_manager->endRecording();
}

void ShortcutRecorder::setShortcut(const VaneShortcut& shortcut) {
    m_shortcut = shortcut;
    showTitle();
}

void ShortcutRecorder::beginRecording() {
    m_manager->beginRecording();
    m_recording = true;
    showTitle();
    if (window()) setFocus(Qt::OtherFocusReason);
}

std::optional<VaneShortcut> ShortcutRecorder::combination(const QKeyEvent* event) const {
    return combination(event, *m_manager);
}

std::optional<VaneShortcut> ShortcutRecorder::combination(const QKeyEvent* event, const HotKeyManager& manager) {
    // Qt names a key by what it types: "&" under AZERTY, which is Shift+7 on the US keyboard the
    // stored codes come from. The key pressed itself is read where the keyboard can be.
    const HotKeys::KeyOnLayout onLayout =
        event->nativeScanCode() ? manager.keyOnLayout(event->nativeScanCode()) : HotKeys::KeyOnLayout{};
    const std::optional<quint32> keyCode =
        onLayout.read ? onLayout.keyCode
                      : KeyCodes::keyCodeForQtKey(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    if (!keyCode) return std::nullopt;
    return VaneShortcut{*keyCode, storedModifiers(event->modifiers())};
}

bool ShortcutRecorder::event(QEvent* event) {
    // The window's own event of a press already recorded from the desktop's view comes after it
    // (when no other client took it): it must not click the button into a new recording.
    if (m_desktopRecorded && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!isModifierKey(key->key())) {
            const bool same = combination(key) == m_desktopRecorded;
            if (event->type() == QEvent::KeyPress) m_desktopRecorded.reset();
            if (same) {
                event->accept();
                return true;
            }
        }
    }
    if (m_recording) {
        // Claim every key while recording, before shortcuts, menus or the focus chain see it.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            handleKeyPress(static_cast<QKeyEvent*>(event));
            event->accept();
            return true;
        }
    }
    return QPushButton::event(event);
}

void ShortcutRecorder::handleKeyPress(const QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        finishRecording();
        return;
    }
    // A modifier on its own is part of a combination still being pressed.
    if (isModifierKey(key)) return;
    const std::optional<VaneShortcut> pressed = combination(event);
    if (!pressed || !(pressed->modifiers & (KeyCodes::kCommand | KeyCodes::kOption | KeyCodes::kControl))) {
        beep();
        return;
    }
    record(*pressed);
}

void ShortcutRecorder::handleDesktopPress(const VaneShortcut& pressed) {
    // Every press of the keyboard comes this way too; the window's own key events handle Escape,
    // lone keys and refusals, so only a combination worth recording is taken from here.
    if (!m_recording) return;
    if (!(pressed.modifiers & (KeyCodes::kCommand | KeyCodes::kOption | KeyCodes::kControl))) return;
    if (pressed.keyCode == KeyCodes::kKeyEscape) return;
    record(pressed);
    m_desktopRecorded = pressed;
}

void ShortcutRecorder::record(const VaneShortcut& recorded) {
    // Ending the recording puts the program's shortcuts back, and an owner may show its stored
    // value on the way: what is reported is the combination pressed.
    m_shortcut = recorded;
    finishRecording();
    emit shortcutRecorded(recorded);
}

void ShortcutRecorder::finishRecording() {
    m_recording = false;
    m_manager->endRecording();
    showTitle();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    m_desktopRecorded.reset();
    if (m_recording) m_manager->endRecording();
    m_recording = false;
    showTitle();
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorder::showTitle() {
    setText(m_recording ? locDirect("Naciśnij skrót...", "Press shortcut...") : m_shortcut.label());
    // The owner names the recorder after its feature; what it holds is read from here.
    setAccessibleDescription(m_recording ? text()
                                         : locDirect("Obecny skrót: %1", "Current shortcut: %1").arg(m_shortcut.label()));
}

void ShortcutRecorder::beep() { QApplication::beep(); }
