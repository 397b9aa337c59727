#include "clipboard/ClipboardPanelWindow.h"

#include "clipboard/WindowsClipboardPanel.h"
#include "ui/VanePanelContentView.h"
#include "ui/VaneStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

ClipboardPanelWindow::ClipboardPanelWindow(ClipboardQuickPanel& controller, ClipboardManager& manager,
                                           ClipboardBrowser& browser, LiquidGlassSettings& glass,
                                           std::function<bool()> pasteAvailable,
                                           std::function<void(quint64)> activate)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_controller(controller), m_activate(std::move(activate)) {
    setObjectName(QStringLiteral("clipboardQuickPanel"));
    setWindowTitle(QStringLiteral("Tolvane"));
    setFixedSize(ClipboardQuickPanel::kWidth, ClipboardQuickPanel::kHeight);
    setAutoFillBackground(true);
    QPointer<ClipboardQuickPanel> owner(&controller);
    m_panel = new WindowsClipboardPanel(
        manager, browser, glass,
        {[owner](const ClipboardEntry& e, bool plain) { if (owner) owner->choose(e, plain, false); },
         [owner](const ClipboardEntry& e, bool plain) { if (owner) owner->choose(e, plain, true); },
         [owner] { if (owner) owner->hide(true, true); }},
        std::move(pasteAvailable));
    auto* host = new VanePanelContentView(rect(), m_panel, 0, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host);
}

ClipboardPanelWindow::~ClipboardPanelWindow() {
    if (m_filtering) qApp->removeEventFilter(this);
}

void ClipboardPanelWindow::present(std::optional<QPoint> topLeft) {
    if (topLeft) move(*topLeft);
    show();
    m_presented.start();
    m_claims = 0;
    claimKeyboard();
    m_panel->opened();
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void ClipboardPanelWindow::claimKeyboard() {
    if (!isVisible() || isActiveWindow() || m_claims >= 10) return;
    ++m_claims;
    // Closed and opened again within Qt's grace for a lost focus (it waits briefly for the focus
    // to come back before it deactivates a window): Qt still counts this window as focused while
    // hiding it has deactivated its widgets, so the window manager's focus-in changes nothing in
    // Qt and the keyboard would never reach the search field. Make the widgets follow Qt's focus
    // again; if the focus really went elsewhere, Qt's deactivation follows and asks again.
    if (windowHandle() && QGuiApplication::focusWindow() == windowHandle()) QApplication::setActiveWindow(this);
    raise();
    activateWindow();
    // Qt asks as an application, which a window manager may refuse to a window that was not
    // clicked; the window manager's own request is honoured.
    if (m_activate) m_activate(winId());
    QTimer::singleShot(50, this, [this] { claimKeyboard(); });
}

void ClipboardPanelWindow::dismiss() {
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    hide();
}

bool ClipboardPanelWindow::searchHasSelectedText() const { return m_panel->searchField()->hasSelectedText(); }

bool ClipboardPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // Only keys typed into this window; the preview sheet is a window of its own.
    if (static_cast<QWidget*>(watched)->window() != this) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return m_controller.handleKey(key->key(), key->modifiers());
}

bool ClipboardPanelWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        // Just opened: the focus went back once; take it again instead of closing.
        if (m_presented.isValid() && m_presented.elapsed() < 400 && m_claims < 10)
            QTimer::singleShot(0, this, [this] { claimKeyboard(); });
        else
            m_controller.surfaceLostFocus();
    }
    return QWidget::event(event);
}
