#include "ui/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace ScreenFit {
QRect fittedContent(QSize wanted, QSize minimum, QMargins frame, QRect available) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int width = std::max(minimum.width(), std::min(wanted.width(), available.width() - frameWidth));
    const int height = std::max(minimum.height(), std::min(wanted.height(), available.height() - frameHeight));
    const int x = std::max(available.left(), available.left() + (available.width() - width - frameWidth) / 2);
    const int y = std::max(available.top(), available.top() + (available.height() - height - frameHeight) / 2);
    return QRect(x + frame.left(), y + frame.top(), width, height);
}

QRect keptInside(QRect frame, QRect available) {
    const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
    return QRect(QPoint(x, y), frame.size());
}

namespace {
QRect workArea(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit(QWidget* window, QSize wanted, QMargins frame) {
    const QRect available = workArea(window);
    if (available.isEmpty()) return;
    const QRect content = fittedContent(wanted, window->minimumSize(), frame, available);
    if (content.size() != window->size()) window->resize(content.size());
    // move() places the frame's corner once the frame is known, the content's before.
    window->move(content.topLeft() - QPoint(frame.left(), frame.top()));
}

// Fits the window again when it is first exposed: by then the manager has reparented it into
// its frame and Qt knows the frame's size. Gone after that, so the user's own moves stand.
class FirstExposure : public QObject {
public:
    FirstExposure(QWidget* window, QSize wanted) : QObject(window), m_window(window), m_wanted(wanted) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_window && m_window->windowHandle() == watched &&
            m_window->windowHandle()->isExposed()) {
            const QMargins frame = m_window->windowHandle()->frameMargins();
            const QRect available = workArea(m_window);
            QWidget* window = m_window;
            watched->removeEventFilter(this);
            deleteLater();
            // Untouched when the frame already lies inside: a manager that placed it keeps its choice.
            if (!available.isEmpty() && !available.contains(window->frameGeometry())) fit(window, m_wanted, frame);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QSize m_wanted;
};
}  // namespace

void placeOnScreen(QWidget* window) {
    const QSize wanted = window->size();
    fit(window, wanted, QMargins());
    window->winId();  // the native window, to watch its first exposure
    if (QWindow* handle = window->windowHandle()) handle->installEventFilter(new FirstExposure(window, wanted));
}
}  // namespace ScreenFit
