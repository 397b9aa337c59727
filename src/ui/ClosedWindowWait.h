#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

// Qt's xcb backend keeps a window that lost the keyboard as its focus window for a moment after it
// was hidden (in case the focus comes back) and lets it go by a change of the focus window, which
// also deactivates the application when the focus left it. A window shown again in that moment is
// closed by that deactivation (a popup) or never has its widgets activated. This holds a showing
// back until Qt has let the hidden window go, however late a loaded machine delivers that, and
// `kLimitMs` at most should it never come.
class ClosedWindowWait : public QObject {
public:
    static constexpr int kLimitMs = 3000;

    explicit ClosedWindowWait(QObject* parent = nullptr);

    // Whether Qt still holds `window`, hidden, as its focus window.
    static bool holds(const QWidget* window);
    // Runs `show` now when Qt does not hold `window`, else once it has let it go. A call while
    // waiting replaces what is to run; the limit counts from the first.
    void run(QWidget* window, std::function<void()> show);
    bool isWaiting() const { return bool(m_show); }
    void cancel();

private:
    void finish();

    QPointer<QWidget> m_window;
    std::function<void()> m_show;
    QTimer m_limit;
};
