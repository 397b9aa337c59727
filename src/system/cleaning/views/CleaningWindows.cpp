/*
 * Lays one black, frameless top-level window over each screen and swallows the key events that
 * still reach the program. cover() creates the windows and installs this object as an
 * application-wide event filter, and uncover() undoes both. Since cover() and the destructor both
 * call uncover(), it has to work when nothing is covered. Of the filtered keys only an Escape
 * press has an effect: it asks the manager to end the mode.
 */
#include "system/cleaning/views/CleaningWindows.h"

#include "system/cleaning/KeyboardCleanManager.h"
#include "system/cleaning/views/KeyboardCleanOverlayView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

CleaningWindow::CleaningWindow(KeyboardCleanManager& manager, const QRect& frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint) {
    // Promises Qt that paintEvent() fills every pixel, as the background is no longer cleared
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Tolvane keyboard cleaning"));
    setGeometry(frame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_overlay = new KeyboardCleanOverlayView(manager, this);
    layout->addWidget(m_overlay);
}

void CleaningWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

CleaningWindows::~CleaningWindows() { uncover(); }

void CleaningWindows::cover(KeyboardCleanManager& manager) {
    uncover();
    m_manager = &manager;
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* window = new CleaningWindow(manager, screen->geometry());
        window->show();
        window->raise();
        window->activateWindow();
        m_windows.append(window);
    }
    qApp->installEventFilter(this);
}

void CleaningWindows::uncover() {
    if (qApp) qApp->removeEventFilter(this);
    for (const QPointer<CleaningWindow>& window : std::as_const(m_windows))
        if (window) {
            window->hide();
            // Deferred, so that a handler of this window still on the stack, such as the unlock
            // button's click, can return first.
            window->deleteLater();
        }
    m_windows.clear();
    m_manager = nullptr;
}

QList<CleaningWindow*> CleaningWindows::windows() const {
    QList<CleaningWindow*> result;
    for (const QPointer<CleaningWindow>& window : m_windows)
        if (window) result.append(window);
    return result;
}

bool CleaningWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_manager) {
        QPointer<KeyboardCleanManager> manager = m_manager;
        // Queued, so the mode ends after this filter has returned; the QPointer covers a manager
        // destroyed in between.
        QMetaObject::invokeMethod(
            this, [manager] { if (manager) manager->endCleaningMode(); }, Qt::QueuedConnection);
    }
    return true;
}
