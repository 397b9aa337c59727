#pragma once

#include "core/VaneShortcut.h"

#include <QPushButton>

class HotKeyManager;

// A button that shows a shortcut; a click records a new one: the next key press with Command
// (Super), Option (Alt) or Control becomes the shortcut, Escape cancels, losing focus ends the
// recording unchanged. While it records, the program's global shortcuts are released so a press
// of one of them arrives here.
//
// Binding: the owner calls setShortcut() with its value and stores what shortcutRecorded() reports.
class ShortcutRecorder : public QPushButton {
    Q_OBJECT
public:
    // manager: the shared HotKeyManager when none is given.
    explicit ShortcutRecorder(QWidget* parent = nullptr, HotKeyManager* manager = nullptr);
    ~ShortcutRecorder() override;

    VaneShortcut shortcut() const { return m_shortcut; }
    // The title follows unless a recording is running.
    void setShortcut(const VaneShortcut& shortcut);
    bool isRecording() const { return m_recording; }
    void beginRecording();

    static constexpr VaneShortcut kInitialShortcut{48, 0x800};  // ⌥Tab

signals:
    // Every recorded combination, also one equal to the current shortcut.
    void shortcutRecorded(const VaneShortcut& shortcut);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    virtual void beep();

private:
    void handleKeyPress(const QKeyEvent* event);
    void finishRecording();

    HotKeyManager* m_manager;
    VaneShortcut m_shortcut = kInitialShortcut;
    bool m_recording = false;
};
