#pragma once

#include "platform/KeyboardGrab.h"

#include <thread>

// KeyboardGrab on X11. The grab's thread opens a connection of its own and takes an active
// grab of the keyboard on the root window: every key event then comes to that connection
// alone, and no passive grab (another client's shortcut, the window manager's switcher) can
// fire. Escape is recognised from the key events the grab brings and from XInput2 raw key
// events (one press may be seen twice; ending the mode twice is harmless).
class XcbKeyboardGrab : public KeyboardGrab {
public:
    // How often and how far apart a refused grab is tried again (a menu closing may still hold
    // the keyboard for a moment).
    static constexpr int kAttempts = 20;
    static constexpr int kRetryMs = 50;

    XcbKeyboardGrab();
    ~XcbKeyboardGrab() override;

    bool isAvailable() const override;
    void start(StartedHandler onStarted, EscapeHandler onEscape, LostHandler onLost) override;
    void stop() override;

private:
    std::thread m_thread;
    int m_wake = -1;  // eventfd that ends the thread's waits
};
