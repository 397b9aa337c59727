#include "windows/switcher/views/SwitcherPanelWindow.h"

#include "core/HotKeyManager.h"
#include "core/Localization.h"
#include "platform/KeyCodes.h"
#include "ui/PlainText.h"
#include "windows/switcher/SwitcherSession.h"
#include "windows/switcher/views/SwitcherListView.h"
#include "windows/switcher/views/WindowSwitcherView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// The switcher's own keys, which the panel answers while it shows: they step, search or cancel.
KeyboardHold::Own switcherKeys() {
    return {{HotKeyIds::SwitcherNext, HotKeyIds::SwitcherPrevious, HotKeyIds::SwitcherSearch, HotKeyIds::SwitcherCancel,
             HotKeyIds::SwitcherCancelShifted},
            true};
}
}  // namespace

SwitcherPanelWindow::SwitcherPanelWindow(SwitcherSession& switcher, ContentFactory content, CardFactory agentCard,
                                         HotKeyManager* keys)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_switcher(switcher),
      m_hold(*this, keys, switcherKeys()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    const auto rename = [this] { setAccessibleName(locDirect("Przełącznik okien", "Window Switcher")); };
    rename();
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, rename);
    resize(580, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    // The agent usage card goes first when there is one.
    if (agentCard) {
        m_card = new QWidget(this);
        auto* holder = new QVBoxLayout(m_card);
        holder->setContentsMargins(14, 0, 14, 0);
        if (QWidget* card = agentCard(m_card)) holder->addWidget(card);
        layout->addWidget(m_card);
    }
    m_title = PlainText::label(QString(), this);
    m_title->setObjectName(QStringLiteral("switcherTitle"));
    QFont font = m_title->font();
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    layout->addWidget(m_title);
    m_content = content ? content(switcher, this) : new WindowSwitcherView(switcher, this);
    if (m_content->showsTitle()) {
        // The views bring their own margins.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_title->hide();
        if (m_card) m_card->setContentsMargins(0, 14, 0, 0);
    }
    layout->addWidget(m_content, 1);

    connect(&m_hold, &KeyboardHold::held, this, [this] { grabMouse(); });
    connect(&m_switcher, &SwitcherSession::presentationChanged, this, &SwitcherPanelWindow::refreshHeader);
    refreshHeader();
}

SwitcherPanelWindow::~SwitcherPanelWindow() = default;

void SwitcherPanelWindow::refreshHeader() {
    if (m_card) m_card->setVisible(m_switcher.settings().layout == WindowSwitcherLayout::vertical);
    m_title->setText(m_switcher.titleOverride().value_or(locDirect("Przełącznik okien", "Window Switcher")));
}

std::optional<QRect> SwitcherPanelWindow::screenUnderMouse() const {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

void SwitcherPanelWindow::setFrame(const QRect& frame, int cornerRadius) {
    m_cornerRadius = cornerRadius;
    setGeometry(frame);
    // Without a compositor nothing is translucent: the rounded corners are cut by a shape mask.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, frame.width(), frame.height()), cornerRadius, cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    update();
}

void SwitcherPanelWindow::present() {
    show();
    raise();
    m_hold.take();
}

void SwitcherPanelWindow::dismiss() {
    if (m_hold.holds()) releaseMouse();
    m_hold.letGo();
    hide();
}

quint32 SwitcherPanelWindow::storedModifiers(Qt::KeyboardModifiers modifiers) {
    quint32 out = 0;
    if (modifiers & Qt::MetaModifier) out |= KeyCodes::kCommand;
    if (modifiers & Qt::AltModifier) out |= KeyCodes::kOption;
    if (modifiers & Qt::ControlModifier) out |= KeyCodes::kControl;
    if (modifiers & Qt::ShiftModifier) out |= KeyCodes::kShift;
    return out;
}

quint32 SwitcherPanelWindow::heldModifiers() const {
    // On X11 this asks the server (the pointer query's modifier mask), not the last event.
    return storedModifiers(QGuiApplication::queryKeyboardModifiers());
}

void SwitcherPanelWindow::afterPendingInput(std::function<void()> then) {
    // The pointer query is a round trip: every key event sent before its answer is on our
    // connection by then, and the toolkit's reading thread hands it over within the wait.
    (void)heldModifiers();
    QTimer::singleShot(kInputSettleMs, this, std::move(then));
}

void SwitcherPanelWindow::keyPressEvent(QKeyEvent* event) {
    // The program's shortcuts first: the switcher's own act on the session (a step, the search,
    // a cancel), any other acts as without the panel, which goes.
    const KeyboardHold::Claim claim = m_hold.claim(*event);
    if (claim == KeyboardHold::Claim::Other)
        QMetaObject::invokeMethod(&m_switcher, &SwitcherSession::hide, Qt::QueuedConnection);
    if (claim != KeyboardHold::Claim::Window) {
        event->accept();
        return;
    }
    SwitcherKey key;
    key.keyCode = KeyCodes::keyCodeForQtKey(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    key.modifiers = storedModifiers(event->modifiers());
    key.text = event->text();
    if (m_switcher.handleKey(key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SwitcherPanelWindow::keyReleaseEvent(QKeyEvent* event) {
    // A key event carries the modifiers from before it; ask for the state after it.
    m_switcher.handleModifiers(heldModifiers());
    QWidget::keyReleaseEvent(event);
}

void SwitcherPanelWindow::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        m_switcher.outsideClick();
        return;
    }
    if (m_content->clickAt(event->globalPosition().toPoint())) return;
    if (const auto entry = m_content->entryAt(event->globalPosition().toPoint())) m_switcher.choose(*entry);
}

void SwitcherPanelWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, palette().window());
    painter.setPen(QPen(palette().mid().color(), 1));
    painter.drawPath(path);
}
