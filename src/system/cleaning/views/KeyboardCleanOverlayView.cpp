/*
 * Draws the content of a covering window and turns its mouse input into calls on the
 * KeyboardCleanManager it was given. The hold control reports only press and release; the progress
 * lives in the manager, whose changed signal makes the ring repaint from unlockProgress(). Rings
 * that share a manager therefore show the same progress, while the "keep holding" hint appears
 * only on the control that was pressed.
 */
#include "system/cleaning/views/KeyboardCleanOverlayView.h"

#include "core/Localization.h"
#include "system/cleaning/KeyboardCleanManager.h"
#include "ui/PlainText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Side of the ring's square; the hint's top margin, the minimum width and the painting all derive
// from it.
constexpr int kRing = 72;

QColor white(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

QLabel* whiteLabel(qreal pointSize, QFont::Weight weight, qreal opacity, QWidget* parent) {
    QLabel* label = PlainText::label(QString(), parent);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(opacity));
    palette.setColor(QPalette::ButtonText, white(opacity));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
}  // namespace

CleaningHoldControl::CleaningHoldControl(KeyboardCleanManager& manager, QWidget* parent)
    : QWidget(parent), m_manager(manager) {
    auto* column = new QVBoxLayout(this);
    // 10 + 72 + 12 = 94 pixels: gap, ring, gap. paintEvent() repeats the 10 as its top offset, so
    // the two must change together.
    column->setContentsMargins(0, 10 + kRing + 12, 0, 0);  // the ring is painted in the space above the hint
    column->setSpacing(0);
    m_hint = whiteLabel(13, QFont::Medium, 0.75, this);
    column->addWidget(m_hint, 0, Qt::AlignHCenter);
    m_hint->setText(hint());
    setMinimumWidth(kRing);
    connect(&manager, &KeyboardCleanManager::changed, this, qOverload<>(&QWidget::update));
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this,
            [this] { m_hint->setText(hint()); });
    setAccessibleName(locDirect("Przytrzymaj, aby odblokować", "Hold to unlock"));
}

// Depends on both m_holding and the language, so the label has to be set again whenever either
// changes.
QString CleaningHoldControl::hint() const {
    return m_holding ? locDirect("Trzymaj przycisk...", "Hold button...")
                     : locDirect("Przytrzymaj 1.5s lub wciśnij ESC", "Hold for 1.5s or press Esc");
}

void CleaningHoldControl::setHolding(bool holding) {
    m_holding = holding;
    m_hint->setText(hint());
}

void CleaningHoldControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (!m_holding) {
        setHolding(true);
        m_manager.startHoldProgress();
    }
}

// Qt keeps sending mouse events to the widget that took the press, so the release arrives here
// even when the pointer has left the control. Releasing another button leaves the hold running.
void CleaningHoldControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_holding) return;
    setHolding(false);
    m_manager.cancelHoldProgress();
}

void CleaningHoldControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 4 pixel pen is centred on the outline, so the rectangle is inset by 2 on each side: 68
    // plus the pen's width fills exactly 72.
    const QRectF ring(width() / 2.0 - kRing / 2.0 + 2, 10 + 2, kRing - 4, kRing - 4);
    painter.setPen(QPen(white(0.15), 4, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(ring);
    const double progress = std::clamp(m_manager.unlockProgress(), 0.0, 1.0);
    if (progress > 0) {
        painter.setPen(QPen(VaneStyle::accent(palette()), 4, Qt::SolidLine, Qt::RoundCap));
        // From the top, clockwise: Qt counts sixteenths of a degree, counter-clockwise from 3 o'clock.
        painter.drawArc(ring, 90 * 16, -int(progress * 360 * 16));
    }
    SymbolIcons::paint(painter, ring, QStringLiteral("lock.open.fill"), Qt::white, 20);
}

KeyboardCleanOverlayView::KeyboardCleanOverlayView(KeyboardCleanManager& manager, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    // This stretch and its twin below the column keep the content vertically centred at any screen
    // height.
    outer->addStretch();
    auto* column = new QVBoxLayout;
    column->setSpacing(24);
    outer->addLayout(column);
    outer->addStretch();

    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("keyboard.badge.ellipsis"), 54, white(0.85), devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_title = whiteLabel(22, QFont::DemiBold, 1.0, this);
    m_message = whiteLabel(13, QFont::Normal, 0.6, this);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(360);
    texts->addWidget(m_title, 0, Qt::AlignHCenter);
    texts->addWidget(m_message, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    m_hold = new CleaningHoldControl(manager, this);
    column->addWidget(m_hold, 0, Qt::AlignHCenter);

    m_unlock = new QPushButton(this);
    m_unlock->setFlat(true);
    m_unlock->setCursor(Qt::PointingHandCursor);
    m_unlock->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; "
                                           "color: rgba(255,255,255,153); font-size: 12pt; margin-top: 8px; }"));
    column->addWidget(m_unlock, 0, Qt::AlignHCenter);
    KeyboardCleanManager* target = &manager;
    // The connection ends with this view but does not watch the manager, so the manager must
    // outlive the overlay, as it must for the reference the hold control keeps.
    connect(m_unlock, &QPushButton::clicked, this, [target] { target->endCleaningMode(); });

    // Needs the title, message and button to exist already. The hold control is left out because
    // it follows the language itself.
    retitle();
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this,
            &KeyboardCleanOverlayView::retitle);
}

void KeyboardCleanOverlayView::retitle() {
    m_title->setText(locDirect("Tryb czyszczenia klawiatury", "Keyboard Cleaning Mode"));
    m_message->setText(locDirect("Pisanie jest zablokowane. Możesz przetrzeć klawiaturę; Esc kończy czyszczenie.",
                                 "Keyboard input is locked. You can clean your keyboard; press Esc to exit."));
    m_unlock->setText(locDirect("Odblokuj teraz (ESC)", "Unlock now (ESC)"));
}

// Over a CleaningWindow, which is already solid black, this 92 % black still gives full black; the
// transparency would show only over another parent.
void KeyboardCleanOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor black(Qt::black);
    black.setAlphaF(0.92);
    painter.fillRect(rect(), black);
}
