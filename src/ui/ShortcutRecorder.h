#pragma once

#include "core/VaneShortcut.h"

#include <QPushButton>
#include <optional>

class HotKeyManager;

// A button that shows a shortcut; a click records a new one: the next key press with Command
// (Super), Option (Alt) or Control becomes the shortcut, Escape cancels, losing focus ends the
// recording unchanged. While it records, the program's global shortcuts are released so a press
// of one of them arrives here; a combination another client holds is seen through the hot-key
// service's watch of the keyboard (nothing is grabbed), so it is recorded too and the owner's
// registration says at once that it is busy.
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

    // The combination a key press makes, in the stored form; none for a key it has no code for.
    // The key is named as the layout in use shows it where the hot-key service reads the keyboard
    // (AZERTY's "&" key is the 1 key), otherwise by its Qt key.
    std::optional<VaneShortcut> combination(const QKeyEvent* event) const;
    static std::optional<VaneShortcut> combination(const QKeyEvent* event, const HotKeyManager& manager);

signals:
    // Every recorded combination, also one equal to the current shortcut.
    void shortcutRecorded(const VaneShortcut& shortcut);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    virtual void beep();

private:
    void handleKeyPress(const QKeyEvent* event);
    // A press the desktop saw, also one another client's grab kept from this window.
    void handleDesktopPress(const VaneShortcut& pressed);
    void record(const VaneShortcut& recorded);
    void finishRecording();
    // The title and the accessible description: the shortcut held, or the call to press one.
    void showTitle();

    HotKeyManager* m_manager;
    VaneShortcut m_shortcut = kInitialShortcut;
    bool m_recording = false;
    // Recorded from the desktop's view; the window's own event of that press may still come.
    std::optional<VaneShortcut> m_desktopRecorded;
};
