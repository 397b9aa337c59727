#include "clipboard/views/ClipboardPanelWindow.h"

#include "clipboard/views/ClipboardPanelView.h"
#include "ui/ClosedWindowWait.h"
#include "ui/KeyboardActivation.h"
#include "ui/VanePanelContentView.h"
#include "ui/VaneStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

ClipboardPanelWindow::ClipboardPanelWindow(ClipboardQuickPanel& controller, ClipboardManager& manager,
                                           ClipboardBrowser& browser, LiquidGlassSettings& glass,
                                           std::function<bool()> pasteAvailable,
                                           std::function<void(quint64)> activate,
                                           std::function<bool(quint64)> holdsKeyboard)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_controller(controller), m_activate(std::move(activate)), m_holdsKeyboard(std::move(holdsKeyboard)) {
    setObjectName(QStringLiteral("clipboardQuickPanel"));
    KeyboardActivation::install();  // tells a held key from a new press
    setWindowTitle(QStringLiteral("Tolvane"));
    setFixedSize(ClipboardQuickPanel::kWidth, ClipboardQuickPanel::kHeight);
    setAutoFillBackground(true);
    QPointer<ClipboardQuickPanel> owner(&controller);
    m_panel = new ClipboardPanelView(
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

void ClipboardPanelWindow::prepare() {
    if (isVisible()) return;
    ensurePolished();
    if (layout()) layout()->activate();
    // The X window exists, unmapped; its pixels are allocated only when it is first drawn.
    winId();
    m_panel->prepare();
}

void ClipboardPanelWindow::present(std::optional<QPoint> topLeft) {
    // Opened again right after closing: Qt keeps a window that lost the keyboard as its focus
    // window for a moment (100 ms, in case the focus comes back) while hiding has already
    // deactivated its widgets. A focus-in in that moment changes nothing in Qt, so the widgets
    // would never be activated and the search field never get the keys. Show once Qt has let
    // the hidden panel go.
    m_reopen.run(this, [this, topLeft] { showNow(topLeft); });
}

void ClipboardPanelWindow::showNow(std::optional<QPoint> topLeft) {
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
    if (!isVisible() || m_claims >= 10) return;
    // Qt may take the window for active while the display server still sends the keys elsewhere.
    if (isActiveWindow() && (!m_holdsKeyboard || m_holdsKeyboard(winId()))) return;
    ++m_claims;
    raise();
    activateWindow();
    // Qt asks as an application, which a window manager may refuse to a window that was not
    // clicked; the window manager's own request is honoured.
    if (m_activate) m_activate(winId());
    QTimer::singleShot(50, this, [this] { claimKeyboard(); });
}

void ClipboardPanelWindow::dismiss() {
    m_reopen.cancel();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    hide();
}

bool ClipboardPanelWindow::searchHasSelectedText() const { return m_panel->searchField()->hasSelectedText(); }

bool ClipboardPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        if (watched == m_panel->list()->viewport() || watched == m_panel->emptyState()) m_controller.surfacePainted();
        return false;
    }
    // The Menu key reaches a widget as a context menu request before any key press: the
    // highlighted entry's menu, not the search field's edit menu.
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
        return m_panel->openHighlightedMenu();
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // Only keys typed into this window; the preview sheet is a window of its own.
    if (static_cast<QWidget*>(watched)->window() != this) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A button reached with Tab takes Return and Space as its own click; the panel's keys stay
    // with the search field and the list.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool held = KeyboardActivation::isRepeat(key);
    // A Return held since before the panel opened, or since its first choice, chooses nothing.
    if (enter && held) return true;
    const bool press = enter || key->key() == Qt::Key_Space;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (press && button && button->window() == this && !(key->modifiers() & ~Qt::KeypadModifier)) {
        if (!held) button->click();
        return true;
    }
    // The highlighted entry's menu, not the search field's edit menu.
    const bool menuKey = key->key() == Qt::Key_Menu && !(key->modifiers() & ~Qt::KeypadModifier);
    if (menuKey || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier))
        if (m_panel->openHighlightedMenu()) return true;
    return m_controller.handleKey(key->key(), key->modifiers());
}

bool ClipboardPanelWindow::event(QEvent* event) {
    // Qt may call the window active before the display server gives it the keys (see claimKeyboard);
    // asked at once, the keys typed right after the shortcut are not lost to the previous window.
    if (event->type() == QEvent::WindowActivate && isVisible() && m_activate && m_holdsKeyboard &&
        !m_holdsKeyboard(winId()))
        m_activate(winId());
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        // Just opened: the focus went back once; take it again instead of closing.
        if (m_presented.isValid() && m_presented.elapsed() < 400 && m_claims < 10)
            QTimer::singleShot(0, this, [this] { claimKeyboard(); });
        else
            m_controller.surfaceLostFocus();
    }
    return QWidget::event(event);
}
