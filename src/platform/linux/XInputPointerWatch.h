#pragma once

#include "platform/PointerWatch.h"

#include <QSet>
#include <QTimer>
#include <xcb/xcb.h>

class QSocketNotifier;

// PointerWatch on X11: XInput2 raw button and motion events on the root window, which arrive
// even while the window manager holds the pointer for a move, and XKB's modifier state
// notifications (no key events); the position comes from a pointer query, the modifiers from
// XKB's state as of the event read (a release read late on a busy machine still has the Shift
// that was held when the button went up). Its own connection, read on the main thread.
class XInputPointerWatch : public PointerWatch {
    Q_OBJECT
public:
    XInputPointerWatch();
    ~XInputPointerWatch() override;

    bool isAvailable() const override;
    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool buttonsDown() const override;
    std::optional<quint64> windowAt(const QPoint& point) const override;
    void watchWindow(quint64 window) override;
    void unwatchWindow(quint64 window) override;

private:
    bool connectOnce() const;
    bool selectRawEvents(bool on);
    void dispatch();
    PointerEvent pointerEvent(PointerEvent::Kind kind) const;
    std::optional<xcb_window_t> clientOf(xcb_window_t window, int depth) const;
    void send(const PointerEvent& event);
    void poll();

    mutable xcb_connection_t* m_connection = nullptr;
    mutable xcb_window_t m_root = 0;
    mutable bool m_tried = false;
    mutable xcb_atom_t m_wmState = 0;
    quint8 m_xiOpcode = 0;
    quint8 m_xkbBase = 0;
    // XKB's effective modifiers as of the last event read, in the order the server sent them.
    std::optional<quint8> m_xkbModifiers;
    QSocketNotifier* m_notifier = nullptr;
    bool m_running = false;
    bool m_leftDown = false;
    QSet<quint64> m_watched;
    // Pointer warps (and some input drivers) move the pointer without raw motion: while the
    // button is held the pointer is also looked at on this timer.
    QTimer m_poll;
    std::optional<PointerEvent> m_lastSent;
};
