/*
 * Hosts the companion view in a frameless tool window and routes the key presses that reach it. A
 * press is offered first to the keyboard hold, then to handleKey(), and last to the search field,
 * so the list can be steered while the field holds the text. Dismissals are queued, so the press
 * that asked for one finishes on a live panel. If the window can't blend, its mask is rebuilt
 * whenever the panel or the card changes geometry.
 */
#include "windows/companion/views/SnapCompanionPanel.h"

#include "windows/companion/SnapCompanionPicker.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

SnapCompanionPanel::SnapCompanionPanel(SnapCompanionPicker& controller, SnapCompanionView::IconProvider icons,
                                       bool blends, HotKeyManager* keys)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_controller(controller),
      m_blends(blends),
      m_hold(*this, keys) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (m_blends) setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("snapCompanionPanel"));
    setWindowTitle(QStringLiteral("Tolvane snap companion"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SnapCompanionView(controller, std::move(icons), this);
    layout->addWidget(m_view);
    if (!m_blends) {
        m_view->setBackdrop(false);
        // The card also moves and resizes without the panel doing so, for instance when fewer
        // results shorten the list, and the mask has to follow it.
        m_view->card()->installEventFilter(this);
    }
    // present() asks for the keyboard, and the field gets the focus once the hold reports that it
    // has it.
    connect(&m_hold, &KeyboardHold::held, this, [this] { m_view->searchField()->setFocus(); });
}

SnapCompanionPanel::~SnapCompanionPanel() = default;

void SnapCompanionPanel::present(const QRect& frame) {
    setGeometry(frame);
    show();
    raise();
    m_hold.take();
}

bool SnapCompanionPanel::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: m_controller.chooseSelected(); return true;
    case Qt::Key_Tab:
    // Shift turns Down round as well as Tab: Shift+Down moves by -1, just like Up.
    case Qt::Key_Down: m_controller.moveSelection(modifiers.testFlag(Qt::ShiftModifier) ? -1 : 1); return true;
    case Qt::Key_Backtab:
    case Qt::Key_Up: m_controller.moveSelection(-1); return true;
    case Qt::Key_Escape:
        // Queued: the controller destroys this panel.
        QMetaObject::invokeMethod(&m_controller, &SnapCompanionPicker::dismiss, Qt::QueuedConnection);
        return true;
    default: return false;
    }
}

void SnapCompanionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cutToCard();
}

bool SnapCompanionPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->card() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        cutToCard();
    return QWidget::eventFilter(watched, event);
}

void SnapCompanionPanel::cutToCard() {
    if (m_blends) return;
    const QWidget* card = m_view->card();
    const int outline = SnapCompanionView::kOutlineWidth;
    // With an outline of 3, a 400 × 300 panel keeps the full rect less the 394 × 294 inside it.
    const QRegion ring = QRegion(rect()).subtracted(QRegion(rect().adjusted(outline, outline, -outline, -outline)));
    // The card sits several widgets deep in the view's scroll area, so its own position isn't in
    // panel coordinates and has to be mapped.
    setMask(ring.united(QRect(card->mapTo(this, QPoint(0, 0)), card->size())));
}

bool SnapCompanionPanel::event(QEvent* event) {
    // The panel holds the keyboard, so every key comes here first (before Tab moves the focus).
    if (event->type() == QEvent::KeyPress && !m_forwarding) {
        auto* key = static_cast<QKeyEvent*>(event);
        // One of the program's shortcuts: it acts, and the companion goes as it would with the
        // keyboard its own (a zone key moves the window, Super+Tab opens the switcher).
        if (m_hold.claim(*key) != KeyboardHold::Claim::Window) {
            QMetaObject::invokeMethod(&m_controller, &SnapCompanionPicker::dismiss, Qt::QueuedConnection);
            return true;
        }
        if (handleKey(key->key(), key->modifiers())) return true;
        QLineEdit* search = m_view->searchField();
        // A key the field leaves comes back up to this window: do not send it round again.
        m_forwarding = true;
        // The field is disabled while a window is being placed. Keys are then dropped, yet still
        // reported as handled.
        if (search->isEnabled()) QCoreApplication::sendEvent(search, event);
        m_forwarding = false;
        return true;
    }
    return QWidget::event(event);
}
