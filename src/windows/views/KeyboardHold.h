#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>

class HotKeyManager;
class QKeyEvent;
class QWidget;

// A window of the program holding the keyboard while it shows (the snap companion, the switcher's
// panel in its switching and search layouts): an active grab, which keeps every press from the
// program's shortcut grabs, the switcher's take-over and the window manager. The program's
// shortcuts are told before the window grabs and after it let go, so that each of their presses
// acts once, in the order pressed, while the window comes, holds and goes; the window hands each
// key press to claim() before it reads it as its own.
class KeyboardHold : public QObject {
    Q_OBJECT
public:
    // The program's shortcuts the window answers itself (the switcher's own keys, for its panel):
    // they act, and the window stays.
    struct Own {
        QSet<quint32> ids;
        bool switcherKey = false;
    };
    // keys: the program's shortcuts (none: every key is the window's). A member of the window,
    // which it outlives no more than the window's own members do.
    KeyboardHold(QWidget& window, HotKeyManager* keys, Own own);
    KeyboardHold(QWidget& window, HotKeyManager* keys);
    ~KeyboardHold() override;

    // Tells the shortcuts, then takes the keyboard, asking again every 10 ms for a second while
    // another client holds it (the shortcut that opened the window, until its key comes up).
    void take();
    // Lets the keyboard go, then tells the shortcuts.
    void letGo();
    bool holds() const { return m_holds; }

    // What a key press that reached the window is.
    enum class Claim {
        Window,  // the window's own key: typing, steering
        Kept,    // one of the shortcuts the window answers itself: it acted, the window stays
        Other,   // another of the program's shortcuts, or the switcher's key: it acted, the window goes
    };
    Claim claim(const QKeyEvent& press);

signals:
    // The window holds the keyboard now.
    void held();

private:
    void tryGrab();
    void tell(bool held);

    QWidget& m_window;
    HotKeyManager* m_keys = nullptr;
    Own m_own;
    QTimer m_retry;
    int m_attempts = 0;
    bool m_holds = false;
    bool m_told = false;
};
