#pragma once

#include "platform/KeyTap.h"

#include <atomic>
#include <memory>
#include <thread>

// KeyTap on X11. The tap's thread opens a connection of its own: passive grabs of the
// combination (every Caps Lock and Num Lock variant) on the root window take its presses away
// from the focused client, and XKB's modifier state notifications, which arrive whatever holds
// the keyboard and carry no other key, tell when the modifiers are let go.
class XcbKeyTap : public KeyTap {
public:
    XcbKeyTap();
    ~XcbKeyTap() override;

    bool isAvailable() const override;
    Status start(quint32 keyCode, quint32 modifiers, quint32 escapeModifiers, EventHandler onEvent,
                 LostHandler onLost) override;
    Status recheck() override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }
    // Named as the last start that found the combination taken read it.
    QString windowManagerName() const override { return m_windowManager; }
    bool takenByWindowManager() const override { return m_takenByWindowManager; }

private:
    struct Asks;

    std::thread m_thread;
    int m_wake = -1;  // eventfd that ends the thread's loop
    int m_ask = -1;   // eventfd that asks the thread for a look (recheck)
    std::shared_ptr<Asks> m_asks;
    std::atomic<bool> m_running{false};
    QString m_windowManager;
    bool m_takenByWindowManager = false;
};
