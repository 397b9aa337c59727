/*
 * Holds back one pending showing until Qt's focus window is no longer the hidden one. run() either
 * shows at once or stores the callback, and a stored callback is itself the waiting state. A focus
 * change or the time limit then leads to finish(), which runs it.
 */
#include "ui/ClosedWindowWait.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

ClosedWindowWait::ClosedWindowWait(QObject* parent) : QObject(parent) {
    m_limit.setSingleShot(true);
    m_limit.setInterval(kLimitMs);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(); });
    // Queued: Qt finishes its own handling of the change (the deactivation) first.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        // Checked here and again in the queued call, as the wait may be cancelled or finished in
        // between.
        if (!isWaiting()) return;
        QMetaObject::invokeMethod(this, [this] {
            if (isWaiting() && !holds(m_window)) finish();
        }, Qt::QueuedConnection);
    });
}

bool ClosedWindowWait::holds(const QWidget* window) {
    return window && !window->isVisible() && window->windowHandle() &&
           QGuiApplication::focusWindow() == window->windowHandle();
}

void ClosedWindowWait::run(QWidget* window, std::function<void()> show) {
    if (!holds(window)) {
        cancel();
        show();
        return;
    }
    if (!isWaiting()) m_limit.start();
    m_window = window;
    m_show = std::move(show);
}

void ClosedWindowWait::cancel() {
    m_show = nullptr;
    m_limit.stop();
}

void ClosedWindowWait::finish() {
    if (!isWaiting()) return;
    // Moved out and the wait cleared before the call, so a callback that calls run() again starts
    // a fresh wait.
    const std::function<void()> show = std::move(m_show);
    cancel();
    show();
}
